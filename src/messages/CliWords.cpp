// SPDX-License-Identifier: MIT
#include "messages/CliWords.h"

#include "CliWords_p.h"

namespace pelorin::cli {

// Any language but Japanese gets English; a null pointer becomes a null QString.
QString text(Msg id, Language language) {
  return QString::fromUtf8(language == Language::Japanese ? words::japanese(id) : words::english(id));
}

}  // namespace pelorin::cli
