// SPDX-License-Identifier: MIT
#include "color/ClassPalette.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace pelorin {

namespace {

// Turns the bytes of a palette into classes, or into the first fault met going down the lines.
// parsePalette decodes each line by itself, matches it against the hex form and then the comma
// form, and uses channel for decimal parts and classNameFault for the name. Faults raised through
// fail empty the class list, so a caller gets the whole palette or none of it.
int channel(const QString& text, bool& ok) {
  bool digits = !text.isEmpty();
  for (QChar c : text) digits = digits && c >= u'0' && c <= u'9';
  // The length limit comes before toInt, so a long run of digits cannot overflow: "007" gives 7,
  // "0255" gives -1.
  const int value = digits && text.size() <= 3 ? text.toInt() : -1;
  ok = value >= 0 && value <= 255;
  return value;
}

}  // namespace

NameFault classNameFault(const QString& name) {
  if (name.isEmpty()) return NameFault::Empty;
  if (name == u"." || name == u"..") return NameFault::Dots;
  for (QChar c : name) {
    if (c == u'/' || c == u'\\') return NameFault::Separator;
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
      return NameFault::Control;
    if (QStringView(u":*?\"<>|").contains(c)) return NameFault::Reserved;
  }
  return NameFault::None;
}

PaletteRead parsePalette(const QByteArray& bytes) {
  static const QRegularExpression hexForm(QStringLiteral("^(.*\\S)\\s+#([0-9A-Fa-f]{6})$"));
  // Only the last three parts must be free of commas, so a name may hold some: "a,b,1,2,3" names
  // "a,b".
  static const QRegularExpression rgbForm(QStringLiteral("^(.*),([^,]*),([^,]*),([^,]*)$"));
  PaletteRead read;
  // Works on read itself, so the name checks below can add their own detail after calling it.
  auto fail = [&read](PaletteFault::Kind kind, int line, const QString& text) {
    read.classes.clear();
    read.fault.kind = kind;
    read.fault.line = line;
    read.fault.text = text;
    return read;
  };
  QByteArray data = bytes;
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  QHash<QString, int> seen;
  const QList<QByteArray> lines = data.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int number = int(i) + 1;
    QByteArray raw = lines.at(i);
    if (raw.endsWith('\r')) raw.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString line = QString(utf8(raw)).trimmed();
    // Asked only after the conversion to QString, which does the decoding; comment lines are
    // checked too, because the skip comes later.
    if (utf8.hasError()) return fail(PaletteFault::Kind::NotUtf8, number, {});
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    QString name;
    int rgb[3] = {};
    if (const QRegularExpressionMatch m = hexForm.match(line); m.hasMatch()) {
      name = m.captured(1).trimmed();
      const uint value = m.captured(2).toUInt(nullptr, 16);
      rgb[0] = int(value >> 16 & 0xFF);
      rgb[1] = int(value >> 8 & 0xFF);
      rgb[2] = int(value & 0xFF);
    } else if (const QRegularExpressionMatch m = rgbForm.match(line); m.hasMatch()) {
      name = m.captured(1).trimmed();
      for (int c = 0; c < 3; ++c) {
        const QString part = m.captured(c + 2).trimmed();
        bool ok = false;
        rgb[c] = channel(part, ok);
        if (!ok) {
          // A word that is no number at all makes the line itself wrong; a number out of range is
          // the value's fault.
          static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
          const bool numeric = integer.match(part).hasMatch();
          // "300" is reported alone as a bad value; "x" or an empty part reports the whole line.
          return fail(numeric ? PaletteFault::Kind::BadValue : PaletteFault::Kind::BadLine, number,
                      numeric ? part : line);
        }
      }
    } else {
      return fail(PaletteFault::Kind::BadLine, number, line);
    }
    if (const NameFault fault = classNameFault(name); fault != NameFault::None) {
      fail(PaletteFault::Kind::BadName, number, name);
      read.fault.nameFault = fault;
      return read;
    }
    if (const auto first = seen.constFind(name); first != seen.constEnd()) {
      fail(PaletteFault::Kind::NameTwice, number, name);
      read.fault.firstLine = first.value();
      return read;
    }
    // Tested before the insertion, so exactly kMaxPaletteClasses classes still pass.
    if (int(read.classes.size()) == kMaxPaletteClasses) return fail(PaletteFault::Kind::TooMany, number, {});
    seen.insert(name, number);
    read.classes.push_back({name, packRgb(rgb[0], rgb[1], rgb[2])});
  }
  if (read.classes.empty()) return fail(PaletteFault::Kind::NoClasses, 0, {});
  return read;
}

}  // namespace pelorin
