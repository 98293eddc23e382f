"""The type stubs (pointproto/*.pyi) declare every function of the public API
(pointproto.__all__, the dask engine, the plots) with the parameters, kinds
and defaults of the code, so a type checker sees what runs: a parameter
added, removed, renamed or given another default in the code must be made
in the stub too."""

import ast
import importlib
import inspect
from pathlib import Path

import pytest

import pointproto

PACKAGE = Path(pointproto.__file__).resolve().parent
MODULES = ["distances", "prototypes", "matrices", "plotting", "distributed", "io"]


def stub_functions(module):
    tree = ast.parse((PACKAGE / f"{module}.pyi").read_text())
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


def stub_parameters(node):
    """(name, kind, default as source text or None) of a stub's parameters."""
    a = node.args
    out = []
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + a.defaults
    for arg, default in zip(positional, defaults):
        kind = "POSITIONAL_ONLY" if arg in a.posonlyargs else "POSITIONAL_OR_KEYWORD"
        out.append((arg.arg, kind, None if default is None else ast.unparse(default)))
    if a.vararg:
        out.append((a.vararg.arg, "VAR_POSITIONAL", None))
    for arg, default in zip(a.kwonlyargs, a.kw_defaults):
        out.append((arg.arg, "KEYWORD_ONLY", None if default is None else ast.unparse(default)))
    if a.kwarg:
        out.append((a.kwarg.arg, "VAR_KEYWORD", None))
    return out


def code_parameters(function):
    out = []
    for p in inspect.signature(function).parameters.values():
        default = None if p.default is inspect.Parameter.empty else repr(p.default)
        out.append((p.name, p.kind.name, default))
    return out


# The public functions beyond pointproto.__all__ (the modules' other names are helpers).
EXTRA = {"distributed": ["pairwise_distances"], "plotting": ["pattern_styles"]}


def public_functions(module):
    """The functions of the public API that the module defines."""
    m = importlib.import_module(f"pointproto.{module}")
    names = [n for n in pointproto.__all__ if n not in ("raw",)] + EXTRA.get(module, [])
    out = {}
    for name in names:
        f = getattr(m, name, None)
        if inspect.isfunction(f) and f.__module__ == m.__name__:
            out[name] = f
    return out


@pytest.mark.parametrize("module", MODULES)
def test_stub_matches_the_code(module):
    pytest.importorskip("matplotlib") if module == "plotting" else None
    stubs, code = stub_functions(module), public_functions(module)
    assert sorted(code) == sorted(stubs), f"{module}.pyi declares {sorted(stubs)}, the code has {sorted(code)}"
    for name, function in code.items():
        expected = code_parameters(function)
        declared = stub_parameters(stubs[name])
        assert declared == expected, f"{module}.{name}: the stub says {declared}, the code {expected}"
        assert stubs[name].returns is not None, f"{module}.{name}: the stub gives no return type"
        for arg in stubs[name].args.args + stubs[name].args.kwonlyargs:
            assert arg.annotation is not None, f"{module}.{name}: {arg.arg} has no type in the stub"


def test_package_is_marked_typed_and_exports_what_it_declares():
    assert (PACKAGE / "py.typed").is_file()
    tree = ast.parse((PACKAGE / "__init__.pyi").read_text())
    declared = next(ast.literal_eval(node.value) for node in tree.body
                    if isinstance(node, ast.Assign) and node.targets[0].id == "__all__")
    assert declared == pointproto.__all__
    imported = {alias.asname or alias.name for node in tree.body if isinstance(node, ast.ImportFrom)
                for alias in node.names}
    assert set(pointproto.__all__) <= imported
