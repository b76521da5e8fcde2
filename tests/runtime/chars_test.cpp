#include "runtime/chars.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tildefmt {
namespace {

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

TEST(Chars, SimpleCaseMappings) {
  struct Case {
    char32_t c;
    char32_t upper;
    char32_t lower;
  };
  const Case cases[] = {
      {U'a', U'A', U'a'},
      {U'Z', U'Z', U'z'},
      {U'1', U'1', U'1'},
      {U'@', U'@', U'@'},
      {U'\u00e9', U'\u00c9', U'\u00e9'},  // é É
      {U'\u00c9', U'\u00c9', U'\u00e9'},
      {U'\u00df', U'\u00df', U'\u00df'},  // ß has no one-character upper case
      {U'\u00ff', U'\u0178', U'\u00ff'},  // ÿ Ÿ: the upper case lies outside Latin-1
      {U'\u03bb', U'\u039b', U'\u03bb'},  // λ Λ
      {U'\u03a3', U'\u03a3', U'\u03c3'},  // Σ σ
      {U'\u03c2', U'\u03a3', U'\u03c2'},  // final ς
      {U'\u0434', U'\u0414', U'\u0434'},  // д Д
      {U'\u01c5', U'\u01c4', U'\u01c6'},  // title-case Dž
      {U'\u24d0', U'\u24b6', U'\u24d0'},  // circled a
      {U'\u4e2d', U'\u4e2d', U'\u4e2d'},  // no case
      {U'\U0001d400', U'\U0001d400', U'\U0001d400'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.c));
    EXPECT_EQ(char_upcase(c.c), c.upper);
    EXPECT_EQ(char_downcase(c.c), c.lower);
  }
}

TEST(Chars, Classes) {
  struct Case {
    char32_t c;
    bool alphabetic;
    bool numeric;
    bool whitespace;
  };
  const Case cases[] = {
      {U'a', true, false, false},           {U'Q', true, false, false},
      {U'5', false, true, false},           {U'_', false, false, false},
      {U'\'', false, false, false},         {U' ', false, false, true},
      {U'\t', false, false, true},          {U'\n', false, false, true},
      {U'\v', false, false, true},          {U'\f', false, false, true},
      {U'\r', false, false, true},          {U'\x1f', false, false, false},
      {U'\u0085', false, false, true},   // next line
      {U'\u00a0', false, false, true},   // no-break space
      {U'\u2003', false, false, true},   // em space
      {U'\u2028', false, false, true},   // line separator
      {U'\u2029', false, false, true},   // paragraph separator
      {U'\u3000', false, false, true},   // ideographic space
      {U'\u200b', false, false, false},  // zero width space is a format character
      {U'\u00e9', true, false, false},      {U'\u00df', true, false, false},
      {U'\u00aa', true, false, false},                                        // feminine ordinal: a letter
      {U'\u00d7', false, false, false},                                       // multiplication sign
      {U'\u03c9', true, false, false},      {U'\u05d0', true, false, false},  // Hebrew alef
      {U'\u4e2d', true, false, false},                                        // CJK ideograph
      {U'\u02b0', true, false, false},                                        // modifier letter
      {U'\u2167', true, false, false},       // Roman numeral eight: a letter number
      {U'\u0301', true, false, false},       // combining acute: stays inside its word
      {U'\u093e', true, false, false},       // Devanagari vowel sign aa
      {U'\u24b6', true, false, false},       // circled A
      {U'\u2460', false, false, false},      // circled digit one is no letter and no digit
      {U'\u0660', false, true, false},       // Arabic-Indic zero
      {U'\u0967', false, true, false},       // Devanagari one
      {U'\uff15', false, true, false},       // fullwidth five
      {U'\U0001d7ce', false, true, false},   // mathematical bold zero
      {U'\u00bd', false, false, false},      // one half is No, not Nd
      {U'\u00b2', false, false, false},      // superscript two
      {U'\U0001f600', false, false, false},  // emoji
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.c));
    EXPECT_EQ(char_alphabetic(c.c), c.alphabetic);
    EXPECT_EQ(char_numeric(c.c), c.numeric);
    EXPECT_EQ(char_whitespace(c.c), c.whitespace);
  }
}

}  // namespace
}  // namespace tildefmt
