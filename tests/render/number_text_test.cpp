/*
 * Runs format:num->str-padded on rows of Scheme data and compares the resulting text or error
 * message, then checks the digit writer write_decimal against std::to_chars. In the table tests
 * num_args reads a row into the five arguments, and call_text or call_error makes the call in a
 * Runtime. Other tests reach the same procedure through run_format, which also covers how
 * directives turn their parameters into arguments. A replaced global binding stays in force for
 * later calls in the same Runtime, so the test that replaces bindings has a Runtime of its own.
 */
#include <gmp.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "render/render_support.hpp"
#include "runtime/fixnum_text.hpp"
#include "runtime/number.hpp"

namespace tildefmt::testing {
namespace {

// The five arguments of format:num->str-padded as data:
// "MODIFIER NUMBER (PARAMS) RADIX PREFIX".
std::vector<Value> num_args(const char* data) { return read_all(data); }

// The parameter list holds width, pad character code, separator code and group size; #f or a
// missing entry takes the default. Digits are grouped first, then the prefix goes in front of the
// sign, then padding goes in front of both. For -1234 with (9 42) grouping gives -1,234, the
// prefix makes #d-1,234 with 8 characters, and one * (code 42) fills it to 9. The same order makes
// -42 padded with zeros come out as 00-42.
TEST(NumStrPadded, RadixGroupingPrefixAndPadding) {
  Runtime rt;
  struct Case {
    const char* args;
    const char* expected;
  };
  // A negative width cuts as well as pads: 12345 at -3 keeps the marker < and the last two digits,
  // while at -5 it fits and stays whole. A positive width does not cut, so 12345 at 3 is written
  // in full.
  const Case cases[] = {
      {"#f 42 () 10 \"#d\"", "42"},
      {"#f 42 (5) 10 \"#d\"", "   42"},
      {"#f 42 (5 48) 10 \"#d\"", "00042"},
      {"#f -42 (5 48) 10 \"#d\"", "00-42"},
      {"#f 12345 (-3) 10 \"#d\"", "<45"},
      {"#f 12345 (3) 10 \"#d\"", "12345"},
      {"#f 12345 (-5) 10 \"#d\"", "12345"},
      {"colon 1234567 () 10 \"#d\"", "1,234,567"},
      {"colon 1234567 (#f #f 46) 10 \"#d\"", "1.234.567"},
      {"colon 1234567 (#f #f #f 4) 10 \"#d\"", "123,4567"},
      {"colon 1234567 (#f #f #f 10) 10 \"#d\"", "1234567"},
      {"colon 1234567 (#f #f #f 1) 10 \"#d\"", "1,2,3,4,5,6,7"},
      {"colon 123456 () 10 \"#d\"", "123,456"},
      {"colon 123 () 10 \"#d\"", "123"},
      {"colon 0 () 10 \"#d\"", "0"},
      {"colon 1234 (#f #f 955) 10 \"#d\"", "1λ234"},
      {"at 255 () 16 \"#x\"", "#xff"},
      {"colon-at 1048575 () 16 \"#x\"", "#xff,fff"},
      {"at 5 () 2 \"#b\"", "#b101"},
      {"at 10 () 10 \"#d\"", "#d10"},
      {"#f 35 () 36 \"#r\"", "z"},
      {"colon 1/3 () 10 \"#d\"", "1/3"},
      {"colon 2.5 () 10 \"#d\"", "2.5"},
      {"at 1/3 () 10 \"#d\"", "#d1/3"},
      {"colon-at 2.5 (6) 10 \"#d\"", " #d2.5"},
      {"colon-at -1234 (9 42) 10 \"#d\"", "*#d-1,234"},
      {"#f 42 (5.) 10 \"#d\"", "   42"},
      {"#f 42 (#f 42) 10 \"#d\"", "42"},
      {"colon 12345678901234567890 () 10 \"#d\"", "12,345,678,901,234,567,890"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(call_text(rt, "format:num->str-padded", num_args(c.args)), c.expected);
  }
}

// A sign stays in front of the groups, the point of an inexact integer
// after them, and an exponent form is not grouped.
TEST(NumStrPadded, SignsAndInexactIntegersKeepOutOfTheGroups) {
  Runtime rt;
  struct Case {
    const char* args;
    const char* expected;
  };
  // Groups are counted leftwards from the last integer digit. In radix 2, -255 has the eight
  // digits 11111111 and becomes -11,111,111, while the six digits of -123456 fill two groups and
  // leave no comma after the sign.
  const Case cases[] = {
      {"colon -123456 () 10 \"#d\"", "-123,456"},
      {"colon -1234 () 10 \"#d\"", "-1,234"},
      {"colon -12 () 10 \"#d\"", "-12"},
      {"colon -255 () 2 \"#b\"", "-11,111,111"},
      {"colon 1234567. () 10 \"#d\"", "1,234,567."},
      {"colon -123456. () 10 \"#d\"", "-123,456."},
      {"colon 100. () 10 \"#d\"", "100."},
      {"colon 1e21 () 10 \"#d\"", "1e21"},
      {"colon -1e22 () 10 \"#d\"", "-1e22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(call_text(rt, "format:num->str-padded", num_args(c.args)), c.expected);
  }
}

TEST(NumStrPadded, HostErrors) {
  Runtime rt;
  struct Case {
    const char* args;
    const char* error;
  };
  // The name at the start of a message tells which step refused the value: number->string for the
  // radix, integer->char for a character code, and format:num->str-padded for its own argument
  // checks. 1114112 is 0x110000, one past the last Unicode code point.
  const Case cases[] = {
      {"#f 5 () 1 \"#r\"", "number->string: radix must be an exact integer from 2 to 36"},
      {"#f 5 () x \"#r\"", "number->string: radix must be an exact integer from 2 to 36"},
      {"#f 2.5 () 16 \"#x\"", "number->string: an inexact number can only be written in radix 10"},
      {"#f 5 (3 -1) 10 \"#d\"", "integer->char: not a valid character code: -1"},
      {"colon 5 (3 32 1114112) 10 \"#d\"", "integer->char: not a valid character code: 1114112"},
      {"#f 5 (x) 10 \"#d\"", "format:num->str-padded: column width is not a number: x"},
      {"#f 5 (\"3\") 10 \"#d\"", "format:num->str-padded: column width is not a number: \"3\""},
      {"#f 5 () 10 x", "format:num->str-padded: prefix is not a string: x"},
      {"sideways 5 () 10 \"#d\"", "format:num->str-padded: not a modifier: sideways"},
      {"#f 5 (1 . 2) 10 \"#d\"", "format:num->str-padded: not a proper list: (1 . 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(call_error(rt, "format:num->str-padded", num_args(c.args)), c.error);
  }
}

// Errors found by the formatter end in one fixed error text, so the reason has to be checked in
// the diagnostic. That line repeats the whole call as a list, with the destination #f first, then
// the control string and its arguments. In the row with v the group size is taken from the
// arguments, which is how the symbol x gets there.
TEST(NumStrPadded, FormatterErrorsThroughTheDirectives) {
  Runtime rt;
  struct Case {
    const char* control;
    const char* args;
    const char* message;
    const char* args_text;
  };
  const Case cases[] = {
      {"~D", "\"x\"", "argument not a number", "(#f \"~D\" \"x\")"},
      {"~:@X", "abc", "argument not a number", "(#f \"~:@X\" abc)"},
      {"~,,,0:D", "1234", "comma width must be a positive integer", "(#f \"~,,,0:D\" 1234)"},
      {"~,,,-2:D", "1234", "comma width must be a positive integer", "(#f \"~,,,-2:D\" 1234)"},
      {"~,,,v:D", "x 1234", "comma width must be a positive integer", "(#f \"~,,,v:D\" x 1234)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    Outcome o = run_format(rt, c.control, c.args);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "format: error in argument parsing");
    EXPECT_EQ(o.diagnostic, diagnostic_line(c.message, c.args_text));
  }
  // The width is looked at only when digits are grouped.
  struct Ungrouped {
    const char* control;
    const char* args;
    const char* expected;
  };
  // The first row has no colon, so no grouping is asked for. The second has one, but 2.5 is not an
  // integer and stays ungrouped, so its group size of 0 does no harm either.
  const Ungrouped ungrouped[] = {{"~,,,0D", "1234", "1234"}, {"~,,,0:D", "2.5", "2.5"}};
  for (const auto& c : ungrouped) {
    SCOPED_TRACE(c.control);
    Outcome o = run_format(rt, c.control, c.args);
    EXPECT_TRUE(o.ok) << o.diagnostic;
    EXPECT_EQ(o.output, c.expected);
  }
}

TEST(NumStrPadded, LongIntegersAreGroupedInOnePass) {
  Runtime rt;
  constexpr unsigned long k_digits = 1'000'000;
  mpz_t z;
  mpz_init(z);
  // 10 to the power k_digits - 1 is a 1 followed by 999,999 zeros, which makes exactly 1,000,000
  // digits.
  mpz_ui_pow_ui(z, 10, k_digits - 1);
  Value big = integer_from_mpz(z);
  mpz_clear(z);
  std::string text = call_text(rt, "format:num->str-padded",
                               {symbol("colon"), big, Value::null(), integer(10), make_string("#d")});
  // A comma follows the first digit and then every third one: 999,999 / 3 = 333,333 commas,
  // 1,333,333 characters in all. ASSERT stops the test on a wrong size, because substr below would
  // throw if the text had fewer than 8 characters.
  ASSERT_EQ(text.size(), k_digits + (k_digits - 1) / 3);
  EXPECT_EQ(text.substr(0, 9), "1,000,000");
  EXPECT_EQ(text.substr(text.size() - 8), ",000,000");
}

TEST(NumStrPadded, CallsReachEachOtherThroughTheirBindings) {
  Runtime rt;
  std::vector<std::string> seen;
  // Each recorder logs its name and written arguments and returns a fixed text. It keeps a
  // reference to seen and the bare pointers name and result, so seen must outlive the calls and
  // the texts must be literals or live as long.
  auto recorder = [&seen](const char* name, const char* result) {
    return procedure(name, [&seen, name, result](std::span<const Value> a) {
      std::string line = name;
      for (const Value& v : a) line += " " + write_string(v);
      seen.push_back(line);
      return make_string(result);
    });
  };
  rt.set("format:pad-str", recorder("pad-str", "PADDED"));
  Outcome o = run_format(rt, "~5,'0:D", "1234");
  EXPECT_EQ(o.output, "PADDED");
  rt.set("format:num->str-padded", recorder("num", "NUM"));
  // A parameter left out arrives as #f and '. as its code 46, giving (-7 #f 46). ~R takes its
  // first parameter as the radix, so 3 leaves the list and only the width 4 remains in it.
  o = run_format(rt, "~-7,,'.:@X|~3,4R", "255 9");
  EXPECT_EQ(o.output, "NUM|NUM");
  const std::vector<std::string> expected = {
      "pad-str \"1,234\" #f #t 5 0 #\\0",
      "num colon-at 255 (-7 #f 46) 16 \"#x\"",
      "num #f 9 (4) 3 \"#r\"",
  };
  EXPECT_EQ(seen, expected);
}

// The table-driven digit writer against std::to_chars on both sides of
// every power of ten, where its length estimate switches.
TEST(WriteDecimal, AgreesWithToCharsAtEveryLengthBoundary) {
  // The smallest value is listed by hand because the loop adds -v for each v, and negating that
  // one would overflow.
  std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min()};
  // Stopping at max / 10 keeps 10 * p inside 64 bits. The last p is 10^17, whose 10 * p - 1 is the
  // largest 18-digit number, and the final p *= 10 still fits.
  for (std::int64_t p = 1; p <= std::numeric_limits<std::int64_t>::max() / 10; p *= 10) {
    for (std::int64_t v : {p - 1, p, p + 1, 10 * p - 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (std::int64_t v : values) {
    char got[k_max_decimal_length];
    char want[k_max_decimal_length];
    // The buffers hold no terminating zero, so the length comes from the end pointer that each
    // writer returns.
    std::string_view g(got, static_cast<std::size_t>(write_decimal(got, v) - got));
    std::string_view w(want, static_cast<std::size_t>(std::to_chars(want, want + sizeof want, v).ptr - want));
    EXPECT_EQ(g, w) << v;
  }
}

}  // namespace
}  // namespace tildefmt::testing
