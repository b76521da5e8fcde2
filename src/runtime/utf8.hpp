#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tildefmt {

// Appends the UTF-8 encoding of one code point.
void utf8_append(std::string& out, char32_t c);

// Decodes UTF-8 text into code points, calling `sink(c)` for each. Throws
// tildefmt::Error naming the byte offset of the first invalid sequence
// (overlong forms, surrogates and values above U+10FFFF are invalid).
template <typename Sink>
void utf8_decode(std::string_view text, Sink&& sink);

[[noreturn]] void utf8_invalid(std::size_t offset);

// One code point of two to four bytes at `p` (`n` bytes left), into `c`:
// its length, or 0 for an invalid sequence (utf8proc decides).
std::size_t utf8_decode_multibyte(const unsigned char* p, std::size_t n, char32_t& c);

template <typename Sink>
void utf8_decode(std::string_view text, Sink&& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII, the usual text, without a call.
    if (p[i] < 0x80) {
      sink(static_cast<char32_t>(p[i++]));
      continue;
    }
    char32_t c = 0;
    std::size_t len = utf8_decode_multibyte(p + i, n - i, c);
    if (len == 0) utf8_invalid(i);
    sink(c);
    i += len;
  }
}

}  // namespace tildefmt
