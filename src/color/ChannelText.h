// SPDX-License-Identifier: MIT
#pragma once
// How the text of a colour field becomes a channel value, and how a value is written back.
// Free of widgets, so a command-line program can read "R,G,B" colours by the same rules.

#include <QChar>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace pelorin {

inline constexpr std::int16_t kChannelMin = 0;
inline constexpr std::int16_t kChannelMax = 255;
// The value a field goes back to when its text is refused.
inline constexpr std::int16_t kChannelReset = 255;

// Reads a number the way the platform's text-to-number conversion does: blanks (space, tab) around
// it, an optional sign, decimal digits (at least one) with at most one decimal separator, which is
// decimalSeparator or '.'. Anything else (letters, exponents, grouping, a lone sign) gives nullopt.
// A number too large for a double reads as an infinity, one too small as zero of its sign.
std::optional<double> parseNumber(QStringView text, QChar decimalSeparator);

// The nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4, 0.5 gives 0).
// Values beyond the 16-bit range are clamped to it.
std::int16_t roundHalfEven(double value);

// The channel that a field's text stands for: the number rounded half to even, provided the
// unrounded number lies in 0..255. nullopt when the field must go back to 255: empty, not a
// number, or out of range.
std::optional<std::int16_t> channelFromText(QStringView text, QChar decimalSeparator);

// The plain decimal text of a value: digits, a leading minus sign when negative, no blank.
QString decimalText(std::int16_t value);

// The decimal separator of the user's own number settings ('.' where it is not one character).
QChar systemDecimalSeparator();

}  // namespace pelorin
