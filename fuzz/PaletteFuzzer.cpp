// SPDX-License-Identifier: MIT
// The palette file rules on arbitrary bytes: either classes that every later step can use (names
// that are plain parts of file names, each once, at most 65535 of them) or one fault with its line.
#include <QByteArray>
#include <QSet>
#include <cstdint>
#include <cstdlib>

#include "color/ClassPalette.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelorin;
  const PaletteRead read = parsePalette(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (!read.ok()) {
    if (!read.classes.empty()) std::abort();
    if (read.fault.kind != PaletteFault::Kind::NoClasses && read.fault.line < 1) std::abort();
    return 0;
  }
  if (read.classes.empty() || read.classes.size() > std::size_t(kMaxPaletteClasses)) std::abort();
  QSet<QString> names;
  for (const LabelClass& c : read.classes) {
    if (classNameFault(c.name) != NameFault::None || names.contains(c.name) || c.colour > 0xFFFFFFu)
      std::abort();
    names.insert(c.name);
  }
  return 0;
}
