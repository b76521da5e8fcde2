#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tildefmt {

// Whether `n` bytes at `a` and `b` are equal. For the short texts most
// are (names, templates), a few word comparisons cost less than the call to
// memcmp.
inline bool same_bytes(const char* a, const char* b, std::size_t n) noexcept {
  auto word = [](const char* p, auto sample) {
    std::memcpy(&sample, p, sizeof sample);
    return sample;
  };
  if (n >= 8 && n <= 16) {
    return word(a, std::uint64_t{}) == word(b, std::uint64_t{}) &&
           word(a + n - 8, std::uint64_t{}) == word(b + n - 8, std::uint64_t{});
  }
  if (n >= 4 && n < 8) {
    return word(a, std::uint32_t{}) == word(b, std::uint32_t{}) &&
           word(a + n - 4, std::uint32_t{}) == word(b + n - 4, std::uint32_t{});
  }
  return std::memcmp(a, b, n) == 0;
}

}  // namespace tildefmt
