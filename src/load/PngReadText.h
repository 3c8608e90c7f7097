#pragma once
// The Japanese words for the PNG reader's outcomes, as the window and the batch command show them.

#include <QString>

#include "codec/Status.h"

namespace pelorin {

// Why a PNG file could not be read, in Japanese; empty for Status::Ok.
QString pngReadText(const codec::Outcome& outcome);

}  // namespace pelorin
