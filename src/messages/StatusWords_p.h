// SPDX-License-Identifier: MIT
#pragma once
// What the language files of the status words share: the typed details as the parts of a sentence.
#include <QLocale>
#include <QString>
#include <variant>

#include "codec/CodecLimits.h"
#include "codec/Status.h"
#include "messages/StatusWords.h"

namespace pelorin::words {

inline QString grouped(qint64 value) { return groupedNumber(value); }

inline QString pixelLimit() { return grouped(codec::kMaxPixels); }

// "0x0000F800": a BMP colour mask as a reader of the file's header would write it.
inline QString maskText(std::uint32_t mask) {
  return QStringLiteral("0x") + QStringLiteral("%1").arg(mask, 8, 16, QLatin1Char('0')).toUpper();
}

// The detail's alternative, or null when it holds another.
template <typename T>
const T* as(const codec::Outcome& outcome) {
  return std::get_if<T>(&outcome.detail);
}

// The words of the system or of a library where the detail holds them; empty otherwise.
QString reasonText(const codec::Outcome& outcome);

QString japanese(const codec::Outcome& outcome);
QString english(const codec::Outcome& outcome);

}  // namespace pelorin::words
