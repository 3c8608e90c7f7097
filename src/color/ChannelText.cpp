// SPDX-License-Identifier: MIT
#include "color/ChannelText.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace pelorin {

namespace {

// Turns typed text into a channel and a channel back into text. parseNumber trims blanks, rebuilds
// the rest as plain ASCII and lets std::from_chars convert it. channelFromText checks the range on
// that result before roundHalfEven makes it an integer. An empty optional carries each refusal up
// to the caller.
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::optional<double> parseNumber(QStringView text, QChar decimalSeparator) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;

  // Rebuilt in the one form that std::from_chars reads, independent of the C locale.
  std::string ascii;
  ascii.reserve(std::size_t(end - begin));
  qsizetype i = begin;
  bool negative = false;
  if (i < end && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    // std::from_chars takes a leading minus but no plus, so a plus is skipped and never copied.
    if (negative) ascii += '-';
    ++i;
  }
  bool digits = false;
  bool nonzeroInteger = false;
  bool separator = false;
  for (; i < end; ++i) {
    const QChar c = text[i];
    if (isDigit(c)) {
      ascii += char(c.unicode());
      digits = true;
      if (!separator && c != u'0') nonzeroInteger = true;
    } else if (!separator && (c == decimalSeparator || c == u'.')) {
      ascii += '.';
      separator = true;
    } else {
      return std::nullopt;
    }
  }
  // Refuses empty text, a lone sign and a lone separator; "5." and ".5" pass.
  if (!digits) return std::nullopt;

  double value = 0.0;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  const auto [stop, error] = std::from_chars(first, last, value);
  // from_chars leaves value untouched here and does not say which limit was passed. A nonzero
  // digit before the separator means too large: 1 and 400 zeros gives infinity, while 0. with 400
  // zeros and a 1 gives zero.
  if (error == std::errc::result_out_of_range) {
    // A number needs no exponent to pass a double's limits, only many digits.
    value = nonzeroInteger ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
  }
  if (error != std::errc() || stop != last) return std::nullopt;
  return value;
}

std::int16_t roundHalfEven(double value) {
  constexpr double low = std::numeric_limits<std::int16_t>::min();
  constexpr double high = std::numeric_limits<std::int16_t>::max();
  if (std::isnan(value)) return 0;
  // Clamped before the cast, since converting a double outside the 16-bit range is undefined;
  // infinities end here too.
  if (value <= low) return std::numeric_limits<std::int16_t>::min();
  if (value >= high) return std::numeric_limits<std::int16_t>::max();
  const double floor = std::floor(value);
  // Floor keeps the fraction in 0..1 for negatives too: -2.5 has floor -3 and fraction 0.5, and as
  // -3 is odd it becomes -2.
  const double fraction = value - floor;
  double rounded = floor;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
  return std::int16_t(rounded);
}

// 254.5 gives 254, but 255.4 is refused although it would round to 255.
std::optional<std::int16_t> channelFromText(QStringView text, QChar decimalSeparator) {
  const std::optional<double> value = parseNumber(text, decimalSeparator);
  if (!value) return std::nullopt;
  // The range holds for the number as typed; only an accepted number is rounded.
  if (!(*value >= double(kChannelMin) && *value <= double(kChannelMax))) return std::nullopt;
  return roundHalfEven(*value);
}

QString decimalText(std::int16_t value) { return QString::number(int(value)); }

QChar systemDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  return point.size() == 1 ? point.front() : QChar(u'.');
}

}  // namespace pelorin
