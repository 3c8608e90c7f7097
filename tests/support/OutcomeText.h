// SPDX-License-Identifier: MIT
#pragma once
// An outcome as a test's failure message shows it: the status's number and the detail's values.
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>

#include "codec/Status.h"

namespace pelorin::test {

// Turns an outcome into text for failure messages and fetches the reason text out of one. The
// wording depends on which type the detail variant holds, and operator<< puts the status number in
// front of it.
inline std::string describe(const codec::Detail& detail) {
  std::ostringstream out;
  std::visit(
      [&out](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        // Branches for other types are discarded at compile time, so width and height need exist
        // in SizeDetail alone. A type with no branch prints nothing.
        if constexpr (std::is_same_v<T, codec::SizeDetail>)
          out << d.width << " x " << d.height;
        else if constexpr (std::is_same_v<T, codec::LimitDetail>)
          out << "limit " << int(d.of) << " = " << d.value;
        else if constexpr (std::is_same_v<T, codec::FormatDetail>)
          out << d.name.toStdString();
        else if constexpr (std::is_same_v<T, codec::BmpMaskDetail>)
          out << "BMP masks " << int(d.problem) << " " << d.mask;
        else if constexpr (std::is_same_v<T, codec::ScanWorkDetail>)
          out << d.passes << " passes with " << d.dataBytes << " bytes";
        else if constexpr (std::is_same_v<T, codec::SettingDetail>)
          out << "setting " << int(d.of) << " = " << d.value;
        else if constexpr (std::is_same_v<T, codec::ErrnoDetail>)
          out << "errno " << d.code;
        else if constexpr (std::is_same_v<T, codec::ReasonDetail>)
          out << d.text.toStdString();
      },
      detail);
  return out.str();
}

// The library's or device's words where the detail holds them, else empty.
inline QString reasonOf(const codec::Outcome& outcome) {
  // get_if gives null for another alternative, where std::get would throw.
  const auto* reason = std::get_if<codec::ReasonDetail>(&outcome.detail);
  return reason ? reason->text : QString();
}

}  // namespace pelorin::test

namespace pelorin::codec {

// Stands in Outcome's own namespace so that GoogleTest finds it by argument-dependent lookup.
inline std::ostream& operator<<(std::ostream& os, const Outcome& outcome) {
  return os << "status " << int(outcome.status) << " (" << test::describe(outcome.detail) << ")";
}

}  // namespace pelorin::codec
