// SPDX-License-Identifier: MIT
#pragma once
// Palette files of label pictures: one class a line, as `NAME,R,G,B` or `NAME #RRGGBB`; a line
// whose first character other than a space is `#` is a comment, and blank lines are skipped. Pure
// text rules, no widgets: the words of a fault are the caller's.

#include <QByteArray>
#include <QString>
#include <vector>

#include "core/PackedColor.h"

namespace pelorin {

inline constexpr int kMaxPaletteClasses = 65535;

struct LabelClass {
  QString name;
  PackedColor colour = 0;
  friend bool operator==(const LabelClass&, const LabelClass&) = default;
};

// Why a class name cannot be used: it names files (`<input>-<NAME>.png`), so it must stay one plain
// part of a file name on every system.
enum class NameFault {
  None,
  Empty,
  Dots,       // "." or ".."
  Separator,  // holds / or backslash
  Reserved,   // holds one of : * ? " < > |, which some file systems refuse
  Control,    // holds a control character
};
NameFault classNameFault(const QString& name);

struct PaletteFault {
  enum class Kind {
    None,
    NotUtf8,    // the file is not UTF-8 text (line: the first line that is not)
    BadLine,    // neither form
    BadValue,   // a channel outside 0..255 (text: the value)
    BadName,    // the name's fault in nameFault
    NameTwice,  // text: the name; firstLine: where it came first
    TooMany,    // line: the first class past kMaxPaletteClasses
    NoClasses,  // no line holds a class
  };
  Kind kind = Kind::None;
  int line = 0;  // from 1
  int firstLine = 0;
  QString text;  // the line, trimmed, or the part of it at fault
  NameFault nameFault = NameFault::None;
};

struct PaletteRead {
  std::vector<LabelClass> classes;  // in the file's order
  PaletteFault fault;
  bool ok() const { return fault.kind == PaletteFault::Kind::None; }
};

// The classes of a palette file's bytes (UTF-8, with or without a byte order mark; lines end with
// LF or CR LF), or the first fault. Names are trimmed of spaces and must be distinct.
PaletteRead parsePalette(const QByteArray& bytes);

}  // namespace pelorin
