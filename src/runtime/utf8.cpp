/*
 * Hands encoding and multi-byte decoding to utf8proc, behind the utf8_decode template, which takes
 * ASCII itself and turns a zero length into the throw in utf8_invalid.
 */
#include "runtime/utf8.hpp"

#include <utf8proc.h>

#include "tildefmt/detail/directive_messages.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

void utf8_append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  utf8proc_uint8_t bytes[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

std::size_t utf8_decode_multibyte(const unsigned char* p, std::size_t n, char32_t& c) {
  utf8proc_int32_t code = 0;
  // Clamped to 4, the longest sequence, so a huge `n` cannot turn negative in the signed length.
  auto len = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(n < 4 ? n : 4), &code);
  if (len <= 0) return 0;
  c = static_cast<char32_t>(code);
  return static_cast<std::size_t>(len);
}

void utf8_invalid(std::size_t offset) { throw Error(msg::invalid_utf8 + std::to_string(offset)); }

}  // namespace tildefmt
