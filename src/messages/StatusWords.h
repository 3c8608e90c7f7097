// SPDX-License-Identifier: MIT
#pragma once
// The words for the codec's status codes: every sentence the program says about reading or writing a
// picture file, in each language it speaks. The window speaks Japanese; the batch command English,
// or Japanese under a Japanese locale.
#include <QString>

#include "codec/Status.h"

namespace pelorin {

enum class Language { Japanese, English };

// Digits grouped by threes with commas, whatever the locale: 1234567 gives "1,234,567". Both
// programs write counts so, in either language.
QString groupedNumber(qint64 value);

// Japanese when the locale that messages follow (LC_ALL, then LC_MESSAGES, then LANG; the first that
// is set and not empty) names Japanese ("ja", "ja_JP.UTF-8", ...), English otherwise.
Language languageFromEnvironment();

// One sentence for the outcome, with its detail worked in; empty for Ok. The words of each language
// are in a file of their own (StatusWords_ja.cpp, StatusWords_en.cpp).
QString statusText(const codec::Outcome& outcome, Language language);

}  // namespace pelorin
