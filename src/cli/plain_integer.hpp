#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tildefmt::cli {

// The value of `text` when it is a decimal integer written plainly, an
// optional sign and 1 to 18 digits, which the reader would read as that
// exact integer: the common field or datum, made without the reader.
// Nothing for any other text, which the reader reads as before.
//
//   plain_integer("-042")  // -42
//   plain_integer("4.2")   // nothing
inline std::optional<std::int64_t> plain_integer(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  // 18 digits stay below 2^63 and within every fixnum.
  if (text.size() == i || text.size() - i > 18) return std::nullopt;
  std::int64_t n = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

}  // namespace tildefmt::cli
