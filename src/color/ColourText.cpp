// SPDX-License-Identifier: MIT
#include "color/ColourText.h"

#include <QColor>
#include <QRegularExpression>
#include <QStringList>

namespace pelorin {

namespace {

// Qt knows the SVG names and "transparent", and QColor::fromString also takes forms of its own
// (#RRRGGGBBB, #AARRGGBB): only the names go to it.
bool isColourName(const QString& word) {
  static const QStringList names = [] {
    QStringList list = QColor::colorNames();
    list.removeAll(QStringLiteral("transparent"));
    return list;
  }();
  // The word is put in lower case to match Qt's list, but not trimmed, so " red" is not a name.
  return names.contains(word.toLower());
}

std::optional<int> channelValue(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || value < 0 || value > 255) return std::nullopt;
  return value;
}

}  // namespace

// Tries the hex forms, then the names, then the comma list; text that fits none ends as nullopt in
// the list checks.
std::optional<PackedColor> parseColour(const QString& text) {
  static const QRegularExpression hex6(QStringLiteral("^#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})$"));
  static const QRegularExpression hex3(QStringLiteral("^#([0-9A-Fa-f])([0-9A-Fa-f])([0-9A-Fa-f])$"));
  if (const QRegularExpressionMatch m = hex6.match(text); m.hasMatch())
    return packRgb(m.captured(1).toInt(nullptr, 16), m.captured(2).toInt(nullptr, 16),
                   m.captured(3).toInt(nullptr, 16));
  // Times 17 doubles a hex digit: 8 becomes 136, which is 0x88, and F becomes 255.
  if (const QRegularExpressionMatch m = hex3.match(text); m.hasMatch())
    return packRgb(m.captured(1).toInt(nullptr, 16) * 17, m.captured(2).toInt(nullptr, 16) * 17,
                   m.captured(3).toInt(nullptr, 16) * 17);
  if (isColourName(text)) {
    const QColor c = QColor::fromString(text.toLower());
    if (c.isValid()) return packRgb(c.red(), c.green(), c.blue());
  }
  // CSS's rgb(R, G, B) is the R,G,B form in other clothes.
  QString list = text;
  // Drops the four characters of "rgb(" and the closing bracket, so "rgb(1, 2, 3)" goes on as "1,
  // 2, 3".
  if (list.startsWith(u"rgb(", Qt::CaseInsensitive) && list.endsWith(u')')) list = list.mid(4).chopped(1);
  const QStringList parts = list.split(u',');
  // The split keeps empty parts: "1,2,3," has four and fails here, while "1,,3" has three and
  // fails on its empty one.
  if (parts.size() != 3) return std::nullopt;
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    const QString part = parts.at(i).trimmed();
    // toInt takes signs, so without this test "+5" and "-0" would pass the range check.
    if (part.isEmpty() || part.startsWith(u'+') || part.startsWith(u'-')) return std::nullopt;
    const std::optional<int> v = channelValue(part);
    if (!v) return std::nullopt;
    channel[i] = *v;
  }
  return packRgb(channel[0], channel[1], channel[2]);
}

}  // namespace pelorin
