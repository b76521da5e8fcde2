// Case conversion of text. Each piece of output is converted on its own,
// so the capitalising forms start a fresh word scan with every piece.

#include "runtime/string_case.hpp"

#include <string>

#include "runtime/chars.hpp"

namespace tildefmt {

namespace {

char32_t convert_char(char32_t c, CaseConversion conversion, bool& in_word) {
  switch (conversion) {
    case CaseConversion::upcase: return char_upcase(c);
    case CaseConversion::downcase: return char_downcase(c);
    case CaseConversion::capitalize:
    case CaseConversion::capitalize_first:
      if (char_alphabetic(c)) {
        char32_t converted = in_word ? char_downcase(c) : char_upcase(c);
        in_word = true;
        return converted;
      }
      // Only a non-letter ends a word; under capitalize-first nothing
      // does, so only the first letter of the piece is raised.
      if (conversion == CaseConversion::capitalize) in_word = false;
      return c;
  }
  return c;
}

// ASCII letters convert without a table lookup; other characters go
// through the Unicode mappings.
char32_t convert_narrow(unsigned char b, CaseConversion conversion, bool& in_word) {
  if (b >= 0x80) return convert_char(b, conversion, in_word);
  const bool letter = (b | 0x20U) >= 'a' && (b | 0x20U) <= 'z';
  bool upper = false;
  switch (conversion) {
    case CaseConversion::upcase: upper = true; break;
    case CaseConversion::downcase: break;
    case CaseConversion::capitalize:
    case CaseConversion::capitalize_first:
      if (!letter) {
        if (conversion == CaseConversion::capitalize) in_word = false;
        return b;
      }
      upper = !in_word;
      in_word = true;
      break;
  }
  if (!letter) return b;
  return upper ? (b & ~0x20U) : (b | 0x20U);
}

}  // namespace

void append_converted(detail::String& out, const detail::String& in, std::size_t from, std::size_t count,
                      CaseConversion conversion) {
  bool in_word = false;
  std::size_t i = 0;
  // Latin-1 text into a Latin-1 buffer is written in place, until a
  // character converts to one above 255 (the upper case of ÿ or µ); the
  // rest then goes character by character and widens the buffer.
  if (!in.is_wide && !out.is_wide) {
    std::string& o = out.narrow;
    const std::size_t base = o.size();
    o.resize(base + count);
    const auto* src = reinterpret_cast<const unsigned char*>(in.narrow.data()) + from;
    for (; i < count; ++i) {
      char32_t c = convert_narrow(src[i], conversion, in_word);
      if (c > 0xFF) {
        o.resize(base + i);
        out.push_back(c);
        ++i;
        break;
      }
      o[base + i] = static_cast<char>(c);
    }
  }
  for (; i < count; ++i) out.push_back(convert_char(in.at(from + i), conversion, in_word));
}

Value convert_case(const detail::String& in, CaseConversion conversion) {
  Value result = detail::new_string(in.size());
  append_converted(*detail::as<detail::String>(result), in, 0, in.size(), conversion);
  return result;
}

}  // namespace tildefmt
