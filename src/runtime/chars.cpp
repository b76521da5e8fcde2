// PLACEHOLDER: replaced by the real implementation.
#include "runtime/chars.hpp"
namespace tildefmt {
char32_t char_upcase(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
char32_t char_downcase(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool char_alphabetic(char32_t c) { return (c | 32) >= 'a' && (c | 32) <= 'z'; }
bool char_numeric(char32_t c) { return c >= '0' && c <= '9'; }
bool char_whitespace(char32_t c) { return c == ' ' || (c >= 9 && c <= 13); }
}
