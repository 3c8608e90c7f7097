# SPDX-License-Identifier: MIT
"""The stubs name what the module has, with the same parameters, and every call has a manual."""

import ast
import inspect
import pickle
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
    return list(inspect.signature(function).parameters)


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
        assert len(doc.splitlines()) >= 3 and inspect.signature(getattr(pelorin, name)), name
    assert "tolerance" in pelorin.mask.__doc__ and "True where" in pelorin.mask.__doc__
    assert "KeyboardInterrupt" in pelorin.write.__doc__
    assert "--stats" in pelorin.mask_file.__doc__
    assert pelorin.__doc__ and "pelorin-cli" in pelorin.__doc__


def test_functions_errors_and_results_pickle_by_name():
    # Dask, multiprocessing and concurrent.futures send these to other processes.
    for name in stub_functions():
        function = getattr(pelorin, name)
        assert pickle.loads(pickle.dumps(function)) is function
        assert function.__module__ == "pelorin"
    try:
        pelorin.read(b"\0 no picture")
    except pelorin.PictureError as error:
        back = pickle.loads(pickle.dumps(error))
        assert type(back) is pelorin.PictureError and back.status == pelorin.Status.NotPicture
        assert str(back) == str(error)
    stats = pelorin.FileStats("a.png", "b.png", 3, 2, 1)
    assert pickle.loads(pickle.dumps(stats)) == stats
