/*
 * Checks the case conversions twice over: called directly as procedures, then applied by the `~(`
 * directives to the output of `format`. The direct tests walk a table by input and conversion, and
 * the last test shows how splitting output into pieces changes what counts as the start of a word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_support.hpp"

namespace tildefmt::testing {
namespace {

// The index into this array is also the column in the `expected` arrays below, so reordering it
// means reordering those.
constexpr const char* k_conversions[] = {"string-upcase", "string-downcase", "string-capitalize",
                                         "string-capitalize-first"};

TEST(CaseConversion, EachConversionOnWordsDigitsAndApostrophes) {
  Runtime rt;
  struct Case {
    const char* input;
    const char* expected[4];  // in the order of k_conversions
  };
  // `string-capitalize` starts a new word after a character that isn't a letter, hence `4Th` and
  // `Don'T`. `string-capitalize-first` raises the first letter it finds, not the first character,
  // and lowers the rest: `123abc DEF` becomes `123Abc def`.
  const Case cases[] = {
      {"hello WORLD", {"HELLO WORLD", "hello world", "Hello World", "Hello world"}},
      {"don't", {"DON'T", "don't", "Don'T", "Don't"}},
      {"4th", {"4TH", "4th", "4Th", "4Th"}},
      {"x1y", {"X1Y", "x1y", "X1Y", "X1y"}},
      {"123abc DEF", {"123ABC DEF", "123abc def", "123Abc Def", "123Abc def"}},
      {"  --  ", {"  --  ", "  --  ", "  --  ", "  --  "}},
      {"", {"", "", "", ""}},
      {"a\tb\nc", {"A\tB\nC", "a\tb\nc", "A\tB\nC", "A\tb\nc"}},
      {"élan ÉCOLE", {"ÉLAN ÉCOLE", "élan école", "Élan École", "Élan école"}},
      {"λόγος ΣΟΦΙΑ", {"ΛΌΓΟΣ ΣΟΦΙΑ", "λόγος σοφια", "Λόγος Σοφια", "Λόγος σοφια"}},
      {"ÿ", {"Ÿ", "ÿ", "Ÿ", "Ÿ"}},
      {"aÿb µ", {"AŸB Μ", "aÿb µ", "Aÿb Μ", "Aÿb µ"}},
  };
  for (const auto& c : cases) {
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(std::string(k_conversions[k]) + " of \"" + c.input + "\"");
      EXPECT_EQ(call_text(rt, k_conversions[k], {make_string(c.input)}), c.expected[k]);
    }
  }
}

TEST(CaseConversion, ResultIsAlwaysANewString) {
  Runtime rt;
  struct Case {
    const char* input;
    const char* expected[4];  // in the order of k_conversions
  };
  // The empty string and `123` come out unchanged in content, which is where returning the
  // argument itself would be tempting; a caller that alters the result in place must not alter its
  // input.
  const Case cases[] = {
      {"", {"", "", "", ""}},
      {"123", {"123", "123", "123", "123"}},
      {"aBc", {"ABC", "abc", "Abc", "Abc"}},
  };
  for (int k = 0; k < 4; ++k) {
    const char* name = k_conversions[k];
    SCOPED_TRACE(name);
    for (const auto& c : cases) {
      Value in = make_string(c.input);
      Value out = rt.call(name, {in});
      EXPECT_FALSE(eq(in, out));
      EXPECT_EQ(string_utf8(in), c.input);
      EXPECT_EQ(string_utf8(out), c.expected[k]);
    }
    EXPECT_EQ(call_error(rt, name, {integer(1)}), std::string(name) + ": not a string: 1");
  }
}

// Each piece of output is converted on its own: an argument of ~A is one
// piece, literal text one piece per character.
TEST(CaseConversion, PiecesOfOutputAreConvertedSeparately) {
  Runtime rt;
  // Literal `hello world` turns into capitals throughout because each letter is the first of its
  // own piece. The same words from one `~A` give `Hello world` under `~@(`, and two arguments in a
  // row restart the rule, giving `AbCd`.
  const std::vector<FormatCase> cases = {
      {"~:(~A~)", "\"hello world\"", "Hello World"},
      {"~@(~A~)", "\"hello WORLD\"", "Hello world"},
      {"~:(hello world~)", "", "HELLO WORLD"},
      {"~@(hello world~)", "", "HELLO WORLD"},
      {"~(HeLLo~)", "", "hello"},
      {"~:@(hello~)", "", "HELLO"},
      {"~:(~A ~A~)", "\"ab\" \"cD\"", "Ab Cd"},
      {"~@(~A~A~)", "\"ab\" \"cD\"", "AbCd"},
      {"~A~:@(~A~)", "\"λ\" \"abc\"", "λABC"},
      {"~(~A~)", "\"ΣΟΦΙΑ Straße\"", "σοφια straße"},
  };
  expect_outputs(rt, cases);
}

}  // namespace
}  // namespace tildefmt::testing
