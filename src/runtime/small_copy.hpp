#pragma once

#include <cstddef>
#include <cstring>

namespace tildefmt {

// Copies `n` bytes from `from` to `to`. Most output pieces are a few bytes:
// two overlapping fixed-size copies beat the call to memcpy.
[[gnu::always_inline]] inline void copy_small(char* to, const char* from, std::size_t n) noexcept {
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 16) {
    std::memcpy(to, from, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace tildefmt
