// SPDX-License-Identifier: MIT
#pragma once
// What Python hands the module, checked and turned into the values of the libraries underneath:
// arrays into ChannelRows, colours into a ColorMatch, paths into QStrings, save options into
// SaveSettings. Every refusal is a TypeError or ValueError that says what was expected.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <QString>
#include <optional>

#include "process/ArrayPass.h"
#include "process/Passes.h"
#include "save/SaveSettings.h"

namespace pelorin::python {

namespace py = pybind11;

// A uint8 array of shape (H, W, 3) or (H, W, 4) at any strides, as the passes read it. `name` is
// the argument's name in messages.
ChannelRows channelsOf(const py::array& array, const char* name, bool writable = false);
// The same check for any object: a TypeError unless it is a numpy array.
py::array arrayArgument(const py::handle& object, const char* name);

// A (H, W) bool array.
bool isMask(const py::array& array);
ByteRows maskRowsOf(const py::array& array, const char* name);

// One colour: (r, g, b) of integers 0..255, "#RRGGBB", "#RGB", "R,G,B" or an SVG name.
PackedColor colourOf(const py::handle& colour, const char* name);
// One colour or a sequence of up to kMaxMatchColours colours, with the tolerance 0..255.
ColorMatch matchOf(const py::handle& find, const py::handle& tolerance);

// str, bytes or os.PathLike, as the file system names it (bytes that are not UTF-8 kept).
QString pathOf(const py::handle& path);

// The file type and its options, as pelorin-cli decides them: `format` ("png", "bmp", "jpeg" or
// "jpg", any case) or else the path's extension, or else PNG.
SaveSettings saveSettingsOf(const py::handle& format, const QString& path, const py::handle& pngLevel,
                            const py::handle& jpegQuality, bool progressive);

}  // namespace pelorin::python
