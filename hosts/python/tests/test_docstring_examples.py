"""The Examples sections of the public docstrings run and print what they show."""

import doctest
import importlib

import pytest

MODULES = ["distances", "prototypes", "matrices", "plotting", "distributed", "io", "sklearn"]


@pytest.mark.parametrize("module", MODULES)
def test_docstring_examples(module, monkeypatch, tmp_path):
    if module == "plotting":
        pytest.importorskip("matplotlib")
    if module == "distributed":
        pytest.importorskip("distributed")
    if module == "sklearn":
        pytest.importorskip("sklearn")
    monkeypatch.chdir(tmp_path)
    m = importlib.import_module(f"pointproto.{module}")
    finder = doctest.DocTestFinder(exclude_empty=True)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE | doctest.ELLIPSIS)
    for test in finder.find(m, m.__name__):
        if test.name.split(".")[-1].startswith("_"):
            continue
        runner.run(test)
    if module == "plotting":
        import matplotlib.pyplot as plt
        plt.close("all")
    result = runner.summarize(verbose=False)
    assert result.failed == 0, f"{result.failed} of {result.attempted} examples of pointproto.{module} failed"
