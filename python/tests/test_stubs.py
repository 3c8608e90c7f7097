# SPDX-License-Identifier: MIT
"""The stubs name what the module has, with the same parameters, and every call has a manual."""

import ast
import pathlib
import re

import pelorin

STUBS = pathlib.Path(pelorin.__file__).with_name("__init__.pyi")


def stub_functions():
    tree = ast.parse(STUBS.read_text())
    return {
        node.name: [a.arg for a in node.args.args + node.args.kwonlyargs]
        for node in tree.body
        if isinstance(node, ast.FunctionDef)
    }


def module_parameters(function):
    """The parameter names in the signature line pybind11 writes atop the docstring."""
    first = function.__doc__.splitlines()[0]
    inside = re.match(r"\w+\((.*)\) ->", first).group(1)
    params, depth, current = [], 0, ""
    for ch in inside + ",":
        depth += ch in "([" and 1 or ch in ")]" and -1 or 0
        if ch == "," and depth == 0:
            params.append(current.split(":")[0].strip())
            current = ""
        else:
            current += ch
    return [p for p in params if p and p != "*"]


def test_the_stubs_match_the_module():
    stubs = stub_functions()
    public = {name for name in pelorin.__all__ if callable(getattr(pelorin, name)) and name[0].islower()}
    assert set(stubs) == public
    for name, params in stubs.items():
        assert module_parameters(getattr(pelorin, name)) == params, name
    stub_text = STUBS.read_text()
    for status in pelorin.Status.__members__:
        assert re.search(rf"^\s+{status}: int$", stub_text, re.M), status
    for name in ["PictureError", "PictureWarning", "FileStats", "Status"]:
        assert f"class {name}" in stub_text


def test_every_call_reads_like_a_manual():
    for name in stub_functions():
        doc = getattr(pelorin, name).__doc__
        assert len(doc.splitlines()) >= 3, name
    assert "tolerance" in pelorin.mask.__doc__ and "True where" in pelorin.mask.__doc__
    assert "KeyboardInterrupt" in pelorin.write.__doc__
    assert "--stats" in pelorin.mask_file.__doc__
    assert pelorin.__doc__ and "pelorin-cli" in pelorin.__doc__
