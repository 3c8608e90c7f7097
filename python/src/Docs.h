// SPDX-License-Identifier: MIT
#pragma once
// The module's docstrings: what help() shows.

namespace pelorin::python::docs {

// Holds the help texts that Module.cpp passes to pybind11: kModule for the module, kStatus for the
// enum and the others for the functions bound there. The function texts open with a hand-written
// signature, because Module.cpp switches pybind11's generated ones off before it binds anything. A
// parameter or default changed in a binding must therefore be changed here too, since nothing
// compares the two. The arrays are inline constexpr, so more than one source may include the
// header.
inline constexpr char kModule[] = R"(Masks and colour changes of pictures, on numpy arrays and on files.

The same readers, passes and writers as pelorin-cli: the same pixels found, the same bytes written.

Arrays are numpy uint8 arrays of shape (H, W, 3) (red, green, blue) or (H, W, 4), whose alpha is
flattened over white as the readers flatten transparent pictures. Any strides are taken as they are
(a view such as a[::2, ::2] is read in place). A colour is an (r, g, b) tuple of 0..255, "#RRGGBB",
"#RGB" or an SVG colour name ("red", "navy"); find takes one colour or a sequence of up to 16.
A pixel is found when each of its red, green and blue differs from one of the colours by at most
tolerance (0: exactly).

Long calls release the GIL and run on one pool of threads (see set_threads). Files that cannot be
read or written raise OSError: FileNotFoundError, PermissionError and the like with errno, and
PictureError for a file that is no readable picture; each has .status, a Status.)";

// Attached to the enum in Module.cpp; raiseStatus puts the attribute on the errors it builds, but
// not on the ValueError for bad settings.
inline constexpr char kStatus[] = "Why a file could not be read or written (the .status of the errors).";

// The choice between path and data is made in readCall, where bytes without a NUL count as a path:
// b"pic.png" is opened as a file. Under a warnings filter of "error" the PictureWarning becomes an
// exception and no array is returned.
inline constexpr char kRead[] = R"(read(source: str | bytes | os.PathLike | Buffer) -> numpy.ndarray[uint8]

Reads a picture into a new (H, W, 3) uint8 array.

source: a path (str, bytes or os.PathLike) or the bytes of a picture file (bytes holding a NUL
    byte, which every picture file does and no path can; bytearray, memoryview and other buffers are
    always data).
BMP, JPEG, GIF, PNG, TIFF and WebP are read, told by their content, never the name; transparent pixels come out
flattened over white. A file cut short that the decoder could fill in is returned with a
PictureWarning. Raises FileNotFoundError, IsADirectoryError, PermissionError and other OSErrors
(with errno), or PictureError for a file that is no readable picture, with the words of pelorin-cli.)";

// A worked case of the tolerance rule: for find (200, 100, 50) and tolerance 10, the pixel (210,
// 90, 50) is found, while (211, 100, 50) is not, as one channel differs by 11.
inline constexpr char kMask[] =
    R"(mask(array: numpy.ndarray, find: Colour | Sequence[Colour], tolerance: int = 0) -> numpy.ndarray[bool]

Finds colours: a new (H, W) bool array, True where a pixel is found.

array: uint8 (H, W, 3) or (H, W, 4), any strides.
find: one colour ((r, g, b), "#RRGGBB", "#RGB" or an SVG name) or a sequence of up to 16 colours.
tolerance: 0..255; a pixel is found when each channel differs by at most this from one colour.
Written with write(), the mask becomes the 1-bit PNG that pelorin-cli mask writes (black where True).)";

// The white default is also the tuple in the module's init code, and both must agree. An out that
// overlaps array without being the same view is allowed, because changeCall then reads from a
// copy.
inline constexpr char kChange[] =
    R"(change(array: numpy.ndarray, find: Colour | Sequence[Colour], write: Colour = (255, 255, 255), tolerance: int = 0, out: numpy.ndarray | None = None) -> numpy.ndarray[uint8]

Changes the colours found into write; returns the result.

array: uint8 (H, W, 3) or (H, W, 4), any strides.
find, tolerance: as for mask().
write: the colour the found pixels become (default white).
out: None for a new (H, W, 3) array, or a writable uint8 (H, W, 3) or (H, W, 4) array of the same
    height and width to write into (its alpha becomes 255); out=array changes the array in place.
Pixels not found keep their colour (flattened over white where the array has alpha).)";

// The int comes from a 64-bit counter, so it may exceed what 32 bits hold.
inline constexpr char kCount[] =
    R"(count(array: numpy.ndarray, find: Colour | Sequence[Colour], tolerance: int = 0) -> int

The number of pixels that mask() would find.

array, find, tolerance: as for mask(); no mask is made, so nothing but the count is written.)";

// Besides the errors named here, an array with no rows or no columns is refused with ValueError
// before anything is written. The defaults 0 and 88 are repeated in the bindings of encode,
// mask_file and change_file.
inline constexpr char kWrite[] =
    R"(write(path: str | bytes | os.PathLike, array: numpy.ndarray, format: str | None = None, png_level: int = 0, jpeg_quality: int = 88, progressive: bool = False, replace: bool = True) -> None

Writes an array as a picture file.

path: str, bytes or os.PathLike.
array: uint8 (H, W, 3) or (H, W, 4), or a (H, W) bool mask, written black where True and white
    elsewhere (as PNG the 1-bit file of pelorin-cli mask).
format: "png", "bmp", "jpeg" ("jpg"), "tiff" ("tif") or "webp" (lossless); None: from the name's
    extension (.png, .bmp, .jpg, .jpeg, .tif, .tiff, .webp), anything else PNG, as pelorin-cli decides. A format against the extension is a ValueError.
png_level: 0 normal, 1 fast, 2 smallest (very slow). jpeg_quality: 1..100. progressive: JPEG only.
replace: False refuses a path that exists (FileExistsError).
The file is written beside its name and takes it only when complete: a failure, or Ctrl+C
(KeyboardInterrupt), leaves an existing file as it was and no partial file behind.)";

// Here format has no default, as there is no file name whose extension could decide it; passing
// None is a TypeError.
inline constexpr char kEncode[] =
    R"(encode(array: numpy.ndarray, format: str, png_level: int = 0, jpeg_quality: int = 88, progressive: bool = False) -> bytes

The bytes of the picture file that write() would write.

format: "png", "bmp", "jpeg", "tiff" or "webp"; png_level, jpeg_quality and progressive as for write().)";

// The * in the signature mirrors py::kw_only() in the binding: from format on, arguments must be
// given by name.
inline constexpr char kMaskFile[] =
    R"(mask_file(src: str | bytes | os.PathLike, dst: str | bytes | os.PathLike, find: Colour | Sequence[Colour], tolerance: int = 0, *, format: str | None = None, png_level: int = 0, jpeg_quality: int = 88, progressive: bool = False, replace: bool = True) -> FileStats

pelorin-cli mask for one file: reads src, masks, writes dst.

find, tolerance: as for mask(). format, png_level, jpeg_quality, progressive, replace: as for write().
Returns FileStats(input, output, width, height, matched): the line that pelorin-cli --stats prints.
dst is byte for byte what pelorin-cli mask --find ... -o dst src writes. Errors as for read() and
write(), with the words of pelorin-cli.)";

// By position, the fourth argument is write here but tolerance in mask_file, so a call can't be
// moved from one to the other unchanged.
inline constexpr char kChangeFile[] =
    R"(change_file(src: str | bytes | os.PathLike, dst: str | bytes | os.PathLike, find: Colour | Sequence[Colour], write: Colour = (255, 255, 255), tolerance: int = 0, *, format: str | None = None, png_level: int = 0, jpeg_quality: int = 88, progressive: bool = False, replace: bool = True) -> FileStats

pelorin-cli change for one file: reads src, changes, writes dst.

find, write, tolerance: as for change(). The rest as for mask_file(); returns FileStats.)";

// The limit outlasts the call that sets it and holds until the next set_threads.
inline constexpr char kSetThreads[] = R"(set_threads(n: int) -> None

Uses at most n threads for every later call (0: every core the process may use).

The one pool of threads is shared by decoding, the passes and encoding; in a Dask worker, set it to
the worker's share of the cores.)";

// Bound straight to threadLimit, with no conversion in between.
inline constexpr char kGetThreads[] = R"(get_threads() -> int

The most threads a call uses now.

The cores the process may use (its CPU affinity and cgroup quota), or fewer after set_threads(n).)";

}  // namespace pelorin::python::docs
