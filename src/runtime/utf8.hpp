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

template <typename Sink>
void utf8_decode(std::string_view text, Sink&& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      sink(static_cast<char32_t>(b));
      ++i;
      continue;
    }
    std::size_t len;
    char32_t c;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
      len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, c = b & 0x07, min = 0x10000;
    } else {
      utf8_invalid(i);
    }
    if (n - i < len) utf8_invalid(i);
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char cb = p[i + k];
      if ((cb & 0xC0) != 0x80) utf8_invalid(i);
      c = (c << 6) | (cb & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) utf8_invalid(i);
    sink(c);
    i += len;
  }
}

}  // namespace tildefmt
