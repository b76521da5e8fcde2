#pragma once

// The one routine for the text of a fixnum. Decimal text is written two
// digits at a time from a table: the same text as std::to_chars, and fewer
// instructions for the short numbers formatting mostly sees. Measured with
// callgrind per call (the planned paths): S3, `~{~a~^, ~}` over 0..999, 134
// instructions per element with this table against 155 with std::to_chars;
// S1 545 against 574. On 63-bit values std::to_chars is the faster, but
// they are rare in formatted text. Other radixes are std::to_chars's.

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace tildefmt {

inline constexpr std::size_t k_max_decimal_length = 20;  // "-9223372036854775808"

namespace detail {

inline constexpr char k_digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr std::uint64_t k_powers_of_ten[] = {1ULL,
                                                    10ULL,
                                                    100ULL,
                                                    1000ULL,
                                                    10000ULL,
                                                    100000ULL,
                                                    1000000ULL,
                                                    10000000ULL,
                                                    100000000ULL,
                                                    1000000000ULL,
                                                    10000000000ULL,
                                                    100000000000ULL,
                                                    1000000000000ULL,
                                                    10000000000000ULL,
                                                    100000000000000ULL,
                                                    1000000000000000ULL,
                                                    10000000000000000ULL,
                                                    100000000000000000ULL,
                                                    1000000000000000000ULL,
                                                    10000000000000000000ULL};

// The number of decimal digits of `v`: its bit width gives log10 to within
// one (1233 / 4096 is just above log10 2), and one comparison settles it.
inline int decimal_length(std::uint64_t v) noexcept {
  if (v < 100) return v < 10 ? 1 : 2;  // the most common, without the chain below
  int guess = (std::bit_width(v | 1) * 1233) >> 12;
  return guess + 1 - ((v | 1) < k_powers_of_ten[guess] ? 1 : 0);
}

}  // namespace detail

// Writes the digits of `value` (with a leading '-' when negative) at `out`,
// which has room for k_max_decimal_length bytes, and returns the end.
// Forced inline: the join loop writes one per element (S3 goes from 132 to
// 168 instructions per element when it is a call).
[[gnu::always_inline]] inline char* write_decimal(char* out, std::int64_t value) noexcept {
  std::uint64_t v = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    v = 0 - v;
  }
  char* end = out + detail::decimal_length(v);
  char* p = end;
  while (v >= 100) {
    std::memcpy(p -= 2, detail::k_digit_pairs + (v % 100) * 2, 2);
    v /= 100;
  }
  if (v >= 10) {
    std::memcpy(p - 2, detail::k_digit_pairs + v * 2, 2);
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return end;
}

// Room for the text of any fixnum in any radix: 63 binary digits, a sign.
inline constexpr std::size_t k_max_fixnum_text = 72;

// Writes the text of `value` in `radix` (2 to 36) at `out`, which has room
// for k_max_fixnum_text bytes, and returns the end.
inline char* write_fixnum(char* out, std::int64_t value, int radix = 10) noexcept {
  if (radix == 10) return write_decimal(out, value);
  return std::to_chars(out, out + k_max_fixnum_text, value, radix).ptr;
}

}  // namespace tildefmt
