# SPDX-License-Identifier: MIT
# Types of the pelorin module; the docstrings are in the module itself (help(pelorin.mask)).
import enum
import os
from typing import Dict, Mapping, NamedTuple, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
# (r, g, b) of 0..255, "#RRGGBB", "#RGB", "R,G,B" or an SVG colour name.
Colour = Union[Tuple[int, int, int], Sequence[int], str, npt.NDArray[np.integer]]
Find = Union[Colour, Sequence[Colour], npt.NDArray[np.integer]]
# uint8 of shape (H, W, 3) or (H, W, 4), any strides.
Pixels = npt.NDArray[np.uint8]
# bool of shape (H, W).
Mask = npt.NDArray[np.bool_]

class Status(enum.Enum):
    Ok: int
    Incomplete: int
    EmptyPath: int
    NotFound: int
    NotRegularFile: int
    EmptyFile: int
    IsFolder: int
    PermissionDenied: int
    NameTooLong: int
    ReadFailed: int
    NotPicture: int
    Unsupported: int
    TooLarge: int
    RowTooLarge: int
    NoMemory: int
    Truncated: int
    Corrupt: int
    BadSettings: int
    TooLargeForFormat: int
    NoSpace: int
    QuotaExceeded: int
    ReadOnlyFileSystem: int
    Exists: int
    NotWritableTarget: int
    WriteFailed: int

class PictureError(OSError):
    status: Status

class PictureWarning(UserWarning): ...

class FileStats(NamedTuple):
    input: Union[str, bytes]
    output: Union[str, bytes]
    width: int
    height: int
    matched: int

def read(source: Union[_Path, bytes, bytearray, memoryview]) -> npt.NDArray[np.uint8]: ...
# The classes in order: {name: colour}, (name, colour) pairs, or a palette file's path.
Palette = Union[Mapping[str, Colour], Sequence[Tuple[str, Colour]], _Path]

def classes(
    array: Pixels, palette: Palette, tolerance: int = 0, unmatched: int = 0
) -> Union[npt.NDArray[np.uint8], npt.NDArray[np.uint16]]: ...
def split(array: Pixels, palette: Palette, tolerance: int = 0) -> Dict[str, Mask]: ...
def mask(array: Pixels, find: Find, tolerance: int = 0) -> Mask: ...
def change(
    array: Pixels,
    find: Find,
    write: Colour = (255, 255, 255),
    tolerance: int = 0,
    out: Union[Pixels, None] = None,
) -> Pixels: ...
def count(array: Pixels, find: Find, tolerance: int = 0) -> int: ...
def write(
    path: _Path,
    array: Union[Pixels, Mask],
    format: Union[str, None] = None,
    png_level: int = 0,
    jpeg_quality: int = 88,
    progressive: bool = False,
    replace: bool = True,
) -> None: ...
def encode(
    array: Union[Pixels, Mask],
    format: str,
    png_level: int = 0,
    jpeg_quality: int = 88,
    progressive: bool = False,
) -> bytes: ...
def mask_file(
    src: _Path,
    dst: _Path,
    find: Find,
    tolerance: int = 0,
    *,
    format: Union[str, None] = None,
    png_level: int = 0,
    jpeg_quality: int = 88,
    progressive: bool = False,
    replace: bool = True,
) -> FileStats: ...
def change_file(
    src: _Path,
    dst: _Path,
    find: Find,
    write: Colour = (255, 255, 255),
    tolerance: int = 0,
    *,
    format: Union[str, None] = None,
    png_level: int = 0,
    jpeg_quality: int = 88,
    progressive: bool = False,
    replace: bool = True,
) -> FileStats: ...
def set_threads(n: int) -> None: ...
def get_threads() -> int: ...
