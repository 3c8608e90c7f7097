# SPDX-License-Identifier: MIT
"""Masks and colour changes of pictures on numpy arrays and files: the core of pelorin-cli."""

import atexit as _atexit

from . import _pelorin
from ._pelorin import Status, __version__  # noqa: F401
from ._pelorin import __doc__ as __doc__  # noqa: F401
from ._pelorin import _wait_for_abandoned_work
from ._types import FileStats, PictureError, PictureWarning, _python_function

# The extension's functions as Python functions of this module, so that they pickle by name (Dask,
# multiprocessing and concurrent.futures send them to other processes) and show their signatures.
change = _python_function(_pelorin.change, __name__)
change_file = _python_function(_pelorin.change_file, __name__)
classes = _python_function(_pelorin.classes, __name__)
count = _python_function(_pelorin.count, __name__)
encode = _python_function(_pelorin.encode, __name__)
get_threads = _python_function(_pelorin.get_threads, __name__)
mask = _python_function(_pelorin.mask, __name__)
mask_file = _python_function(_pelorin.mask_file, __name__)
read = _python_function(_pelorin.read, __name__)
set_threads = _python_function(_pelorin.set_threads, __name__)
split = _python_function(_pelorin.split, __name__)
write = _python_function(_pelorin.write, __name__)

# Work that Ctrl+C left to finish in the background ends before the interpreter does.
_atexit.register(_wait_for_abandoned_work)

__all__ = [
    "FileStats",
    "PictureError",
    "PictureWarning",
    "Status",
    "change",
    "change_file",
    "classes",
    "count",
    "encode",
    "get_threads",
    "mask",
    "mask_file",
    "read",
    "set_threads",
    "split",
    "write",
]
