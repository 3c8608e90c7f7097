# SPDX-License-Identifier: MIT
"""The error, warning and result types of pelorin, in plain Python."""

import collections


class PictureError(OSError):
    """A file that is no readable picture (damaged, cut short, of another kind), or a picture that
    cannot be written as asked. .status tells why; .strerror holds pelorin-cli's words for it;
    .errno is None unless the system gave a reason (ENOMEM)."""

    def __str__(self):
        if self.errno is None and self.strerror is not None:
            if self.filename is not None:
                return f"{self.strerror}: {self.filename!r}"
            return str(self.strerror)
        return super().__str__()


class PictureWarning(UserWarning):
    """A picture was read although its file is cut short or damaged: what the decoder could not
    read is filled in."""


FileStats = collections.namedtuple("FileStats", "input output width height matched")
FileStats.__doc__ = """What pelorin-cli --stats prints for one file: input and output as given, the
picture's width and height, and the number of pixels found."""
FileStats.__module__ = "pelorin"
PictureError.__module__ = "pelorin"
PictureWarning.__module__ = "pelorin"


def _signature(doc):
    """The signature in the first line of an extension function's docstring, or None."""
    import ast
    import inspect

    first = doc.splitlines()[0] if doc else ""
    try:
        tree = ast.parse(f"def {first.split(' -> ')[0]}: pass").body[0]
    except SyntaxError:
        return None
    args = tree.args
    params = []
    positional = args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    for arg, default in zip(positional, defaults):
        params.append(inspect.Parameter(
            arg.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD,
            default=inspect.Parameter.empty if default is None else ast.literal_eval(default),
            annotation=ast.unparse(arg.annotation) if arg.annotation else inspect.Parameter.empty))
    for arg, default in zip(args.kwonlyargs, args.kw_defaults):
        params.append(inspect.Parameter(
            arg.arg, inspect.Parameter.KEYWORD_ONLY,
            default=inspect.Parameter.empty if default is None else ast.literal_eval(default),
            annotation=ast.unparse(arg.annotation) if arg.annotation else inspect.Parameter.empty))
    returns = first.split(" -> ", 1)[1] if " -> " in first else inspect.Signature.empty
    return inspect.Signature(params, return_annotation=returns)


def _python_function(function, module):
    """function (of the extension) as a plain Python function of module with its name and docstring."""

    def call(*args, **kwargs):
        return function(*args, **kwargs)

    call.__name__ = call.__qualname__ = function.__name__
    call.__module__ = module
    # The docstring without its first line, which the signature now shows.
    doc = function.__doc__ or ""
    signature = _signature(doc)
    if signature is not None:
        call.__signature__ = signature
        doc = doc.split("\n", 1)[1].lstrip("\n") if "\n" in doc else ""
    call.__doc__ = doc
    return call
