#pragma once

// Unicode character properties and simple case mappings (utf8proc).

namespace tildefmt {

char32_t char_upcase(char32_t c);
char32_t char_downcase(char32_t c);
bool char_alphabetic(char32_t c);
bool char_numeric(char32_t c);
bool char_whitespace(char32_t c);

}  // namespace tildefmt
