# SPDX-License-Identifier: MIT
"""Masks and colour changes of pictures on numpy arrays and files: the core of pelorin-cli."""

import atexit as _atexit

from ._pelorin import (
    Status,
    __version__,
    change,
    change_file,
    classes,
    count,
    encode,
    get_threads,
    mask,
    mask_file,
    read,
    set_threads,
    split,
    write,
)
from ._pelorin import __doc__ as __doc__  # noqa: F401
from ._pelorin import _wait_for_abandoned_work
from ._types import FileStats, PictureError, PictureWarning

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
