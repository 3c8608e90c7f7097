// SPDX-License-Identifier: MIT
// pelorin.classes and pelorin.split: the classifying pass of pelorin-cli's label commands on arrays.

#include "Labels.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <QImage>
#include <QSet>
#include <string>
#include <vector>

#include "Arguments.h"
#include "cli/CliLabels.h"
#include "process/ArrayPass.h"
#include "process/Classify.h"

namespace pelorin::python {

namespace {

using namespace pybind11::literals;

// Classifies label pictures held in numpy arrays, giving one array of class numbers or one bool
// mask per class. Both calls check their arguments and allocate the numpy results while they hold
// the GIL. They then release it, build a ClassLookup, let classMapOf turn the pixels into a map
// image, and copy or split that map row by row into the results. A class's number is its place in
// the palette counted from 1. Failure without the GIL is kept in a flag and thrown once the GIL is
// back.
constexpr char kClassesDoc[] =
    R"(classes(array: numpy.ndarray, palette: Palette, tolerance: int = 0, unmatched: int = 0) -> numpy.ndarray[uint8 | uint16]

Classifies a label picture: a new (H, W) array of class numbers.

array: uint8 (H, W, 3) or (H, W, 4), any strides.
palette: the classes in order, class 1 first: a mapping {name: colour}, a sequence of (name, colour)
    pairs, or the path of a palette file as pelorin-cli reads it (NAME,R,G,B or NAME #RRGGBB a line,
    # comments); up to 65535 classes.
tolerance: 0..255; a pixel belongs to a class when each channel differs by at most this from the
    class's colour. Within the tolerance of several classes it goes to the nearest, by the largest of
    the three differences, and of equally near ones to the earlier.
unmatched: 0..65535, the number of pixels of no class.
The array is uint8 while every number fits (up to 255 classes and unmatched up to 255), else uint16:
the numbers pelorin-cli classes writes.)";

// A class that no pixel belongs to still gets its entry, a mask that is False throughout.
constexpr char kSplitDoc[] =
    R"(split(array: numpy.ndarray, palette: Palette, tolerance: int = 0) -> dict[str, numpy.ndarray[bool]]

Splits a label picture into its classes: {name: (H, W) bool array}.

array: uint8 (H, W, 3) or (H, W, 4), any strides.
palette: as for classes(); the dict keeps its order.
tolerance: 0..255, as for classes().
Each mask is True where the pixel belongs to that class (the nearest within the tolerance, the
earlier of equally near ones), as pelorin-cli split draws its masks black. The picture is read once
for all classes.)";

// Two parallel lists: names[i] and colours[i] describe class i + 1, so both must grow together and
// keep the palette's order.
struct Palette {
  std::vector<std::string> names;
  std::vector<PackedColor> colours;
};

// The order of the tests matters. A str or bytes is itself a sequence, so paths are taken out
// first; a mapping class with __getitem__ can pass PySequence_Check too and would then yield its
// keys, so items() is looked for before that.
Palette paletteOf(const py::handle& palette) {
  Palette result;
  if (py::isinstance<py::str>(palette) || py::isinstance<py::bytes>(palette) ||
      py::hasattr(palette, "__fspath__")) {
    cli::LabelOptions labels;
    labels.sources.push_back({true, pathOf(palette)});
    // Problems come back as text, not as an exception, and any text becomes a ValueError.
    if (const QString error = cli::completeClasses(labels, Language::English); !error.isEmpty())
      throw py::value_error(error.toStdString());
    for (const LabelClass& c : labels.classes) {
      result.names.push_back(c.name.toStdString());
      result.colours.push_back(c.colour);
    }
    return result;
  }
  py::list pairs;
  if (py::hasattr(palette, "items")) {
    // {"sea": "navy"} becomes [("sea", "navy")], so mappings and sequences of pairs share the loop
    // below.
    pairs = py::list(palette.attr("items")());
  } else if (PySequence_Check(palette.ptr())) {
    pairs = py::list(py::reinterpret_borrow<py::sequence>(palette));
  } else {
    throw py::type_error(
        "palette must be a mapping {name: colour}, a sequence of (name, colour) pairs or "
        "the path of a palette file, not " +
        py::str(py::type::handle_of(palette).attr("__name__")).cast<std::string>());
  }
  QSet<QString> seen;
  for (const py::handle pair : pairs) {
    // A str of two characters, such as "ab", is also a sequence of length 2 and would pass as a
    // pair without the middle test.
    if (!PySequence_Check(pair.ptr()) || py::isinstance<py::str>(pair) || py::len(pair) != 2)
      throw py::type_error("each class of the palette must be a (name, colour) pair, not " +
                           py::repr(pair).cast<std::string>());
    const py::sequence item = py::reinterpret_borrow<py::sequence>(pair);
    if (!py::isinstance<py::str>(item[0]))
      throw py::type_error("a class name must be a str, not " + py::repr(item[0]).cast<std::string>());
    const std::string name = item[0].cast<std::string>();
    // split() uses the names as dict keys, so a second class of the same name would replace the
    // first one's mask.
    if (seen.contains(QString::fromStdString(name)))
      throw py::value_error("the class " + py::repr(item[0]).cast<std::string>() + " is given twice");
    seen.insert(QString::fromStdString(name));
    result.names.push_back(name);
    result.colours.push_back(colourOf(item[1], "palette colour"));
  }
  if (result.colours.empty()) throw py::value_error("the palette holds no class");
  // Class numbers are stored in 16 bits at most, which bounds how many classes can be told apart.
  if (result.colours.size() > std::size_t(kMaxClasses))
    throw py::value_error("the palette holds " + std::to_string(result.colours.size()) +
                          " classes; at most " + std::to_string(kMaxClasses));
  return result;
}

// Python's bool is a subclass of int, so True would pass as 1 without the second test. With the
// range 0..255, True is a TypeError and 256 a ValueError.
int boundedInt(const py::handle& value, const char* name, int lo, int hi) {
  if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
    throw py::type_error(std::string(name) + " must be an integer " + std::to_string(lo) + ".." +
                         std::to_string(hi));
  const long long v = value.cast<long long>();
  if (v < lo || v > hi)
    throw py::value_error(std::string(name) + " must be " + std::to_string(lo) + ".." + std::to_string(hi) +
                          ", not " + std::to_string(v));
  return int(v);
}

// The class map of the array's pixels, without the GIL; null when memory is short.
QImage classMapOf(const ChannelRows& rows, const ClassLookup& lookup, int unmatched) {
  const QImage picture = pictureFromChannels(rows);
  QImage map;
  // Both ways of failing end in a null image, so callers have one thing to test.
  if (picture.isNull() || !classifyPicture(picture, lookup, unmatched, map)) return {};
  return map;
}

// pybind11 turns std::bad_alloc into Python's MemoryError.
[[noreturn]] void noMemory() { throw std::bad_alloc(); }

py::array classesCall(const py::object& array, const py::object& palette, const py::object& tolerance,
                      const py::object& unmatchedValue) {
  // a must stay in scope to the end of the call: rows points into its memory.
  const py::array a = arrayArgument(array, "array");
  const ChannelRows rows = channelsOf(a, "array");
  const Palette classes = paletteOf(palette);
  const int tol = boundedInt(tolerance, "tolerance", 0, 255);
  const int unmatched = boundedInt(unmatchedValue, "unmatched", 0, 65535);
  // Must agree with the depth of the map that classifyPicture makes, as the rows are copied as raw
  // bytes. By the documented rule, 255 classes with unmatched 0 give uint8, while unmatched 300
  // gives uint16.
  const bool wide = classMapIs16Bit(int(classes.colours.size()), unmatched);
  const py::ssize_t height = rows.height, width = rows.width;
  py::array result = wide ? py::array(py::array_t<std::uint16_t>({height, width}))
                          : py::array(py::array_t<std::uint8_t>({height, width}));
  auto* out = static_cast<std::uint8_t*>(result.mutable_data());
  bool ok = true;
  {
    py::gil_scoped_release released;
    const ClassLookup lookup(classes.colours, tol);
    const QImage map = lookup.valid() ? classMapOf(rows, lookup, unmatched) : QImage();
    // An array without pixels yields a null map too; that is a valid empty result and not a lack
    // of memory.
    ok = !map.isNull() || width == 0 || height == 0;
    // The numpy rows are packed, while QImage pads its lines to 4 bytes. For width 5 in 8 bits, 5
    // bytes are copied from a line of 8, so the two sides must step separately.
    const std::size_t rowBytes = std::size_t(width) * (wide ? 2 : 1);
    for (int y = 0; ok && y < map.height(); ++y)
      std::memcpy(out + std::size_t(y) * rowBytes, map.constScanLine(y), rowBytes);
  }
  if (!ok) noMemory();
  return result;
}

py::dict splitCall(const py::object& array, const py::object& palette, const py::object& tolerance) {
  const py::array a = arrayArgument(array, "array");
  const ChannelRows rows = channelsOf(a, "array");
  const Palette classes = paletteOf(palette);
  const int tol = boundedInt(tolerance, "tolerance", 0, 255);
  const py::ssize_t height = rows.height, width = rows.width;
  py::dict result;
  // Plain pointers, because Python objects must not be touched without the GIL; the arrays stay
  // alive through result.
  std::vector<std::uint8_t*> masks;
  for (const std::string& name : classes.names) {
    py::array_t<bool> mask({height, width});
    masks.push_back(reinterpret_cast<std::uint8_t*>(mask.mutable_data()));
    result[py::str(name)] = mask;
  }
  bool ok = true;
  {
    py::gil_scoped_release released;
    const ClassLookup lookup(classes.colours, tol);
    // Unmatched is fixed at 0, which no class number can be, so 0 means "in no mask" below.
    const QImage map = lookup.valid() ? classMapOf(rows, lookup, 0) : QImage();
    ok = !map.isNull() || width == 0 || height == 0;
    // A null map has no valid format, which leaves wide false, and its height of 0 keeps the loop
    // from running.
    const bool wide = map.format() == QImage::Format_Grayscale16;
    for (int y = 0; ok && y < map.height(); ++y) {
      // Computed in size_t, since a picture of 50000 by 50000 has 2.5 billion pixels, more than an
      // int holds.
      const std::size_t at = std::size_t(y) * std::size_t(width);
      // New numpy arrays are not cleared, so the row is set to False in each mask before its
      // pixels are marked.
      for (std::uint8_t* mask : masks) std::memset(mask + at, 0, std::size_t(width));
      // One look at each pixel: its class's mask gets the True.
      if (wide) {
        const auto* line = reinterpret_cast<const std::uint16_t*>(map.constScanLine(y));
        // Class 3 marks masks[2]; 0 marks nothing.
        for (py::ssize_t x = 0; x < width; ++x)
          if (line[x]) masks[line[x] - 1][at + std::size_t(x)] = 1;
      } else {
        const uchar* line = map.constScanLine(y);
        for (py::ssize_t x = 0; x < width; ++x)
          if (line[x]) masks[line[x] - 1][at + std::size_t(x)] = 1;
      }
    }
  }
  if (!ok) noMemory();
  return result;
}

}  // namespace

// Must run while the module's init code has pybind11's signatures switched off, because both
// docstrings bring their own.
void addLabelFunctions(py::module_& m) {
  m.def("classes", &classesCall, kClassesDoc, "array"_a, "palette"_a, "tolerance"_a = 0, "unmatched"_a = 0);
  m.def("split", &splitCall, kSplitDoc, "array"_a, "palette"_a, "tolerance"_a = 0);
}

}  // namespace pelorin::python
