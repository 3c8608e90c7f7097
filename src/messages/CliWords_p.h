// SPDX-License-Identifier: MIT
#pragma once
// What the language files of pelorin-cli's words give: each Msg's template as UTF-8.
#include "messages/CliWords.h"

namespace pelorin::cli::words {

struct Entry {
  Msg id;
  const char* text;
};

const char* english(Msg id);
const char* japanese(Msg id);

}  // namespace pelorin::cli::words
