#pragma once
// The pixel limit as the user reads it, the same words for every format.

#include <QString>

namespace pelorin::codec {

// "The picture is too large (w x h pixels); the limit is ..." in Japanese.
QString tooLargeText(qint64 width, qint64 height);

}  // namespace pelorin::codec
