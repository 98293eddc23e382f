"""The Python sessions of the READMEs run as written, from another folder:
hosts/python/README.md as one session, and the Python snippets of the top
README's sections on calling the routines and on Python."""

import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[3]


def python_blocks(text):
    return re.findall(r"```python\n(.*?)```", text, re.S)


def run(blocks, folder, monkeypatch):
    monkeypatch.chdir(folder)
    namespace = {"__name__": "__main__"}
    for block in blocks:
        exec(compile(block, "README", "exec"), namespace)


@pytest.mark.distributed
def test_package_readme_runs(tmp_path, monkeypatch):
    pytest.importorskip("neo")
    pytest.importorskip("scipy")
    pytest.importorskip("distributed")
    blocks = python_blocks((ROOT / "hosts" / "python" / "README.md").read_text())
    assert len(blocks) >= 5
    run(blocks, tmp_path, monkeypatch)
    assert (tmp_path / "prototype.png").stat().st_size > 0


@pytest.mark.parametrize("page, heading", [("docs/c.md", "Calling a routine from C"),
                                           ("README.md", "Using it from Python")])
def test_top_readme_python_snippets_run(page, heading, tmp_path, monkeypatch):
    text = (ROOT / page).read_text()
    section = text.split(f"## {heading}", 1)[1].split("\n## ", 1)[0]
    blocks = python_blocks(section)
    assert blocks
    run(blocks, tmp_path, monkeypatch)
