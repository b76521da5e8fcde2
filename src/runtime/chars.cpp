#include "runtime/chars.hpp"

#include <utf8proc.h>

namespace tildefmt {

namespace {

utf8proc_category_t category(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); }

bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters that Unicode files under symbols (So) but counts as alphabetic:
// the circled Latin letters (which also have case mappings) and the
// squared, negative circled and negative squared capitals.
bool enclosed_letter(char32_t c) {
  return (c >= 0x24B6 && c <= 0x24E9) || (c >= 0x1F130 && c <= 0x1F149) || (c >= 0x1F150 && c <= 0x1F169) ||
         (c >= 0x1F170 && c <= 0x1F189);
}

}  // namespace

// Simple (one-to-one) mappings, so the length of a string never changes:
// ß stays ß under upcase, since its upper case "SS" is two characters.
char32_t char_upcase(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  // utf8proc maps ß to the capital sharp s U+1E9E, which Unicode's simple
  // mapping does not; ß has no upper case of one character.
  if (c == 0xDF) return c;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

char32_t char_downcase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

// Letters of every script, letter numbers (Roman numerals) and combining
// marks. Marks count so that a word written with a combining accent
// ("e" + U+0301) stays one word when it is capitalised, and so that the
// vowel signs of Indic scripts, which Unicode itself counts as alphabetic,
// do too.
bool char_alphabetic(char32_t c) {
  if (c < 0x80) return ascii_letter(c);
  switch (category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC: return true;
    case UTF8PROC_CATEGORY_SO: return enclosed_letter(c);
    default: return false;
  }
}

// Decimal digits of every script.
bool char_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return category(c) == UTF8PROC_CATEGORY_ND;
}

bool char_whitespace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  if (c == 0x85) return true;
  auto k = category(c);
  return k == UTF8PROC_CATEGORY_ZS || k == UTF8PROC_CATEGORY_ZL || k == UTF8PROC_CATEGORY_ZP;
}

}  // namespace tildefmt
