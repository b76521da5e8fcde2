/*
 * Checks numbers from text to value and back, and the arithmetic between. Most tests are tables
 * whose operands are read with string_to_number and whose results are compared as number_to_text
 * output, so a fault in either conversion can show up as a failure in an arithmetic test. Where
 * text cannot tell two representations apart, the tests look at the value's type or exactness
 * instead. GMP values are built directly where a number is easier to give as a power or as an
 * unreduced fraction.
 */
#include "runtime/number.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {
namespace {

// Reads a number that the test text must hold.
Value num(std::string_view text) {
  Value v = string_to_number(text);
  // This check does not stop the test: a text that is no number is reported with its spelling, and
  // the non-number value is still returned to the caller.
  EXPECT_TRUE(v.is_number()) << text;
  return v;
}

// string_to_number answers a malformed text with a value that is not a number, without throwing.
// Writing that value as "#f" lets one table hold both accepted and rejected texts.
std::string text_of(const Value& v) { return v.is_number() ? number_to_text(v) : "#f"; }

Value power_of_two(unsigned long k) {
  mpz_t z;
  mpz_init(z);
  mpz_ui_pow_ui(z, 2, k);
  // The value must not depend on z, which is cleared before the value is returned.
  Value v = integer_from_mpz(z);
  mpz_clear(z);
  return v;
}

TEST(NumberText, ExactNumbersInEveryRadix) {
  struct Case {
    const char* number;
    int radix;
    const char* text;
  };
  // Fractions are reduced before they are written, and the radix applies to both parts: -10/4
  // becomes -5/2, which is -101/10 in radix 2, and 255/256 is ff/100 in radix 16.
  const Case cases[] = {
      {"0", 10, "0"},
      {"-42", 10, "-42"},
      {"255", 16, "ff"},
      {"-255", 16, "-ff"},
      {"5", 2, "101"},
      {"8", 8, "10"},
      {"35", 36, "z"},
      {"4611686018427387903", 10, "4611686018427387903"},    // largest fixnum
      {"4611686018427387904", 16, "4000000000000000"},       // smallest positive bignum
      {"-4611686018427387905", 10, "-4611686018427387905"},  // below the smallest fixnum
      {"123456789012345678901234567890", 36, "byw97um9s91dlz68tsi"},
      {"1/3", 10, "1/3"},
      {"-1/3", 10, "-1/3"},
      {"6/4", 10, "3/2"},
      {"255/256", 16, "ff/100"},
      {"-10/4", 2, "-101/10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " radix " + std::to_string(c.radix));
    EXPECT_EQ(number_to_text(num(c.number), c.radix), c.text);
  }
}

TEST(NumberText, InexactRealsAsShortestDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // The point marks a number as inexact, so 1.0 is "1." and not "1"; no zero is written before it.
  // The pairs 1e20 and 1e21, and 1e-7 and 1e-8, sit on the two sides of the change from positional
  // to exponent notation. Negative zero keeps its sign.
  const Case cases[] = {
      {0.5, ".5"},
      {-0.5, "-.5"},
      {1.0, "1."},
      {100.0, "100."},
      {2.5, "2.5"},
      {123.456, "123.456"},
      {0.1, ".1"},
      {0.1 + 0.2, ".30000000000000004"},
      {1e20, "100000000000000000000."},
      {1e21, "1e21"},
      {6.02e23, "6.02e23"},
      {1e-7, ".0000001"},
      {1.5e-7, ".00000015"},
      {1e-8, "1e-8"},
      {1.5e-10, "1.5e-10"},
      {-1.5e-10, "-1.5e-10"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {0.0, "0."},
      {-0.0, "-0."},
      {std::numeric_limits<double>::infinity(), "+inf.0"},
      {-std::numeric_limits<double>::infinity(), "-inf.0"},
      {std::numeric_limits<double>::quiet_NaN(), "+nan.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(number_to_text(real(c.value)), c.text);
    EXPECT_EQ(string_utf8(number_to_string(real(c.value))), c.text);
  }
}

TEST(NumberText, ShortestDigitsReadBackToTheSameDouble) {
  // The literal 9007199254740993.0 is 2^53 + 1, which no double holds, so the compiler has already
  // rounded it. What must survive the round trip is that double, not the digits in the source.
  const double values[] = {0.1, 1.0 / 3, 2.0 / 3e10, 123456789.125, 9007199254740993.0, 1e300, 4.9e-300};
  for (double d : values) {
    SCOPED_TRACE(d);
    Value back = string_to_number(number_to_text(real(d)));
    ASSERT_TRUE(back.is_number());
    // The comparison is exact on purpose: the text may be short, but it must identify the same
    // double, not a close one.
    EXPECT_EQ(to_double(back), d);
  }
}

TEST(NumberText, RejectsBadRadixesAndNonNumbers) {
  struct Case {
    Value number;
    Value radix;
    const char* message;
  };
  const char* bad_radix = "number->string: radix must be an exact integer from 2 to 36";
  // The radix must be exact as well as in range, so 16.0 is refused although it equals 16. An
  // inexact number with a valid radix other than 10 has an error of its own.
  const Case cases[] = {
      {integer(5), integer(1), bad_radix},
      {integer(5), integer(37), bad_radix},
      {integer(5), real(16.0), bad_radix},
      {integer(5), Value::boolean(false), bad_radix},
      {real(2.5), integer(16), "number->string: an inexact number can only be written in radix 10"},
      {Value::boolean(true), integer(10), "number->string: not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      number_to_string(c.number, c.radix);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The overload that takes a plain int checks its radix too.
  EXPECT_THROW(number_to_text(integer(5), 0), Error);
  EXPECT_EQ(string_utf8(number_to_string(integer(255), integer(16))), "ff");
}

// Its speed is the benchmark's (S7 at 10^5 digits), not a test's.
TEST(NumberText, HundredThousandDigitBignum) {
  mpz_t z;
  mpz_init(z);
  mpz_ui_pow_ui(z, 7, 118'330);  // 100,001 decimal digits
  Value big = integer_from_mpz(z);
  mpz_clear(z);
  std::string text = number_to_text(big);
  // Length, head and tail stand in for the whole text. The last two digits of powers of 7 repeat
  // every four steps (07, 49, 43, 01), and 118330 leaves 2 when divided by 4, hence 49.
  EXPECT_EQ(text.size(), 100'001U);
  EXPECT_EQ(text.substr(0, 4), "2825");           // 7^118330 = 2.825...e100000
  EXPECT_EQ(text.substr(text.size() - 2), "49");  // and ends in ...49
}

TEST(NumberText, FixnumTextAppends) {
  std::string out = "n=";
  // The text is added after what the string already holds. The smallest fixnum is the hard case,
  // since its magnitude, 2^62, is one more than the largest fixnum.
  append_fixnum_text(out, Value::k_fixnum_min);
  EXPECT_EQ(out, "n=-4611686018427387904");
}

TEST(StringToNumber, ReadsTheNumericSyntax) {
  struct Case {
    const char* text;
    const char* value;  // number->string of the result, or #f
    bool exact;
  };
  // Exact zero has no sign, so "-0" gives 0, while the inexact "-0.0" keeps it. Inexact overflow
  // and underflow are results, not errors: 0.000001e-320 is 1e-326, less than half the smallest
  // double, and reads as zero. A radix prefix and an exactness prefix may come in either order,
  // but two of one kind make the text malformed. A zero denominator also gives #f.
  const Case cases[] = {
      {"42", "42", true},
      {"+42", "42", true},
      {"-0", "0", true},
      {"007", "7", true},
      {"123456789012345678901234567890", "123456789012345678901234567890", true},
      {"-4611686018427387904", "-4611686018427387904", true},
      {"1/3", "1/3", true},
      {"-6/4", "-3/2", true},
      {"4/2", "2", true},
      {"1.5", "1.5", false},
      {".5", ".5", false},
      {"-.5", "-.5", false},
      {"5.", "5.", false},
      {"1e3", "1000.", false},
      {"1E3", "1000.", false},
      {"1.5e-3", ".0015", false},
      {"2.e2", "200.", false},
      {"-0.0", "-0.", false},
      {"1e400", "+inf.0", false},
      {"-1e400", "-inf.0", false},
      {"1e-400", "0.", false},
      {"0.000001e-320", "0.", false},
      {"123456789e99999999999999999999", "+inf.0", false},
      {"+inf.0", "+inf.0", false},
      {"-INF.0", "-inf.0", false},
      {"+nan.0", "+nan.0", false},
      {"#xff", "255", true},
      {"#XFF", "255", true},
      {"#x-Ff", "-255", true},
      {"#b101", "5", true},
      {"#o17", "15", true},
      {"#d10", "10", true},
      {"#x1/a", "1/10", true},
      {"#e1.5", "3/2", true},
      {"#E1.25e2", "125", true},
      {"#e1e-3", "1/1000", true},
      {"#e-.5", "-1/2", true},
      {"#i1/2", ".5", false},
      {"#i5", "5.", false},
      {"#x#e10", "16", true},
      {"#e#x10", "16", true},
      {"#i#xff", "255.", false},
      {"#i+inf.0", "+inf.0", false},
      {"", "#f", false},
      {"+", "#f", false},
      {"-", "#f", false},
      {".", "#f", false},
      {"+.", "#f", false},
      {"1/", "#f", false},
      {"/2", "#f", false},
      {"1/0", "#f", false},
      {"1/-2", "#f", false},
      {"1.5/2", "#f", false},
      {"1e", "#f", false},
      {"1e+", "#f", false},
      {"e3", "#f", false},
      {"1.2.3", "#f", false},
      {"--1", "#f", false},
      {" 1", "#f", false},
      {"1 ", "#f", false},
      {"12a", "#f", false},
      {"#xfg", "#f", false},
      {"#x1.5", "#f", false},
      {"#b2", "#f", false},
      {"#", "#f", false},
      {"#q1", "#f", false},
      {"#e#e1", "#f", false},
      {"#x#o1", "#f", false},
      {"#e+inf.0", "#f", false},
      {"inf.0", "#f", false},
      {"+inf", "#f", false},
      {"nan", "#f", false},
      {"1+2i", "#f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Value v = string_to_number(c.text);
    EXPECT_EQ(text_of(v), c.value);
    // The exact column means nothing in rows that expect #f, so it is compared only when a number
    // came back.
    if (v.is_number()) {
      EXPECT_EQ(is_exact(v), c.exact);
    }
  }
}

TEST(StringToNumber, RadixArgumentAndLimits) {
  EXPECT_EQ(text_of(string_to_number("ff", 16)), "255");
  // A prefix in the text overrides the radix argument.
  EXPECT_EQ(text_of(string_to_number("#d99", 16)), "99");
  EXPECT_EQ(text_of(string_to_number("zz", 36)), "1295");
  EXPECT_EQ(text_of(string_to_number("1e2", 16)), "482");  // e is a digit in radix 16
  // A digit outside the radix makes the text malformed and gives #f, whereas a radix outside 2 to
  // 36 is the caller's mistake and throws.
  EXPECT_EQ(text_of(string_to_number("12", 2)), "#f");
  EXPECT_THROW(string_to_number("1", 1), Error);
  EXPECT_THROW(string_to_number("1", 37), Error);
  // 100000 is the largest exponent accepted here for an exact number: it yields a 1 and 100,000
  // zeros. One more is refused by an error about the exponent, although the integer itself would
  // be far below the general size limit.
  EXPECT_EQ(number_to_text(string_to_number("#e1e100000")).size(), 100'001U);
  try {
    string_to_number("#e1e100001");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "string->number: exponent too large for an exact number");
  }
}

TEST(NumberTower, ResultsAreNormalised) {
  // Results take the smallest representation that holds them. Adding 1 to 2^62 - 1 leaves the
  // fixnum range and gives a bignum; subtracting it again must give a fixnum, or eq against the
  // original would fail. Fractions that come out whole, such as 1/2 + 1/2, also become fixnums.
  Value max = integer(Value::k_fixnum_max);
  Value past = add(max, integer(1));
  EXPECT_EQ(past.type(), Value::Type::bignum);
  EXPECT_EQ(number_to_text(past), "4611686018427387904");
  Value back = subtract(past, integer(1));
  EXPECT_EQ(back.type(), Value::Type::fixnum);
  EXPECT_TRUE(eq(back, max));
  // The fixnum range is not symmetric: it ends at -2^62 below and at 2^62 - 1 above, so negating
  // the minimum needs a bignum.
  EXPECT_EQ(negate(integer(Value::k_fixnum_min)).type(), Value::Type::bignum);
  EXPECT_EQ(add(num("1/2"), num("1/2")).type(), Value::Type::fixnum);
  EXPECT_EQ(multiply(num("2/3"), integer(3)).type(), Value::Type::fixnum);
  Value product = multiply(integer(Value::k_fixnum_max), integer(Value::k_fixnum_max));
  EXPECT_EQ(number_to_text(product), "21267647932558653957237540927630737409");
  EXPECT_EQ(multiply(product, integer(0)).type(), Value::Type::fixnum);

  mpq_t q;
  mpq_init(q);
  // mpq_set_si stores the two parts as given, so rational_from_mpq has to reduce them itself: 10/4
  // becomes 5/2, and -12/4 becomes the integer -3.
  mpq_set_si(q, 10, 4);  // not canonical
  EXPECT_EQ(number_to_text(rational_from_mpq(q)), "5/2");
  mpq_set_si(q, -12, 4);
  EXPECT_EQ(rational_from_mpq(q).type(), Value::Type::fixnum);
  mpq_clear(q);
}

TEST(NumberTower, ArithmeticAcrossRanks) {
  struct Case {
    char op;
    const char* a;
    const char* b;
    const char* result;
  };
  // One inexact operand makes the result inexact, so 1.5 * 2 is "3." with its point. Exact
  // operands stay exact at any mix of sizes: 1/3 + 10^20 is (3 * 10^20 + 1)/3. An inexact sum too
  // large for a double becomes infinity.
  const Case cases[] = {
      {'+', "1", "2", "3"},
      {'+', "1/2", "1/3", "5/6"},
      {'+', "1/2", "1.", "1.5"},
      {'+', "100000000000000000000", "1", "100000000000000000001"},
      {'+', "100000000000000000000", "-100000000000000000000", "0"},
      {'+', "1/3", "100000000000000000000", "300000000000000000001/3"},
      {'+', "1e308", "1e308", "+inf.0"},
      {'-', "1", "3", "-2"},
      {'-', "1/2", "1/2", "0"},
      {'-', ".5", "1/4", ".25"},
      {'-', "-4611686018427387904", "1", "-4611686018427387905"},
      {'*', "3", "-4", "-12"},
      {'*', "2/3", "3/4", "1/2"},
      {'*', "1.5", "2", "3."},
      {'*', "100000000000000000000", "100000000000000000000", "10000000000000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
    Value a = num(c.a);
    Value b = num(c.b);
    // Any op other than '+' and '-' multiplies, so a row with a new operator needs a branch here.
    Value r = c.op == '+' ? add(a, b) : c.op == '-' ? subtract(a, b) : multiply(a, b);
    EXPECT_EQ(number_to_text(r), c.result);
  }
}

TEST(NumberTower, NegateAbsoluteAndSigns) {
  struct Case {
    const char* n;
    const char* negated;
    const char* absolute;
    bool zero;
    bool negative;
  };
  // Negative zero counts as zero and not as negative, yet negate and absolute still change its
  // sign. NaN is neither zero nor negative.
  const Case cases[] = {
      {"0", "0", "0", true, false},
      {"-7", "7", "7", false, true},
      {"-1/2", "1/2", "1/2", false, true},
      {"100000000000000000000", "-100000000000000000000", "100000000000000000000", false, false},
      {"-2.5", "2.5", "2.5", false, true},
      {"0.", "-0.", "0.", true, false},
      {"-0.", "0.", "0.", true, false},
      {"-inf.0", "+inf.0", "+inf.0", false, true},
      {"+nan.0", "+nan.0", "+nan.0", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Value n = num(c.n);
    EXPECT_EQ(number_to_text(negate(n)), c.negated);
    EXPECT_EQ(number_to_text(absolute(n)), c.absolute);
    EXPECT_EQ(is_zero(n), c.zero);
    EXPECT_EQ(is_negative(n), c.negative);
  }
}

TEST(NumberTower, ComparisonIsExactAcrossRanks) {
  struct Case {
    const char* a;
    const char* b;
    int order;
    bool equal;
  };
  // Converting the exact side to a double first would lose the difference in some rows: 2^53 + 1
  // would round to 2^53 and compare equal. Likewise 1/3 is greater than .3333333333333333, because
  // the nearest double lies slightly below it.
  const Case cases[] = {
      {"1", "2", -1, false},
      {"2", "2.", 0, true},
      {"1/2", ".5", 0, true},
      {"1/3", ".3333333333333333", 1, false},
      {"9007199254740993", "9007199254740992.", 1, false},  // 2^53 + 1 is not 2^53
      {"100000000000000000000", "1e20", 0, true},
      {"-100000000000000000000", "-1/2", -1, false},
      {"100000000000000000000", "+inf.0", -1, false},
      {"-inf.0", "-100000000000000000000", -1, false},
      {"0.", "-0.", 0, true},
      {"2/3", "3/4", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    Value a = num(c.a);
    Value b = num(c.b);
    EXPECT_EQ(compare_numbers(a, b), c.order);
    // Swapping the operands must flip the sign of the order, and leave 0 as it is.
    EXPECT_EQ(compare_numbers(b, a), -c.order);
    EXPECT_EQ(numbers_equal(a, b), c.equal);
  }
  Value nan = num("+nan.0");
  EXPECT_FALSE(numbers_equal(nan, nan));
  EXPECT_FALSE(numbers_equal(nan, integer(1)));
  // An order of 1 does not prove "greater" when an operand may be NaN. Callers that care must test
  // is_nan.
  EXPECT_EQ(compare_numbers(nan, integer(1)), 1);
  EXPECT_TRUE(is_nan(nan));
  EXPECT_FALSE(is_nan(integer(1)));
}

TEST(NumberTower, Predicates) {
  struct Case {
    Value v;
    bool integer;
    bool exact_integer;
  };
  // is_integer asks about the value and is_exact_integer about the representation too, so 3.0
  // passes the first and fails the second. Values that are not numbers give false without an
  // error.
  const Case cases[] = {
      {integer(3), true, true},
      {num("100000000000000000000"), true, true},
      {num("1/2"), false, false},
      {real(3.0), true, false},
      {real(3.5), false, false},
      {num("+inf.0"), false, false},
      {num("+nan.0"), false, false},
      {make_string("3"), false, false},
      {Value::boolean(false), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(write_string(c.v));
    EXPECT_EQ(is_integer(c.v), c.integer);
    EXPECT_EQ(is_exact_integer(c.v), c.exact_integer);
  }
  EXPECT_TRUE(is_exact(num("1/2")));
  EXPECT_FALSE(is_exact(real(1.0)));
  EXPECT_EQ(exact_integer_value(integer(-5)), -5);
  // 2^63 - 1 is beyond the fixnum range but fits in 64 bits, so the answer depends on the size and
  // not on the type. The next integer gives nullopt, as do inexact numbers and fractions.
  EXPECT_EQ(exact_integer_value(num("9223372036854775807")), INT64_MAX);  // a bignum that fits
  EXPECT_EQ(exact_integer_value(num("9223372036854775808")), std::nullopt);
  EXPECT_EQ(exact_integer_value(real(5.0)), std::nullopt);
  EXPECT_EQ(exact_integer_value(num("1/2")), std::nullopt);
}

TEST(NumberTower, ExactAndInexactConversions) {
  // to_exact gives the value the double really holds, not the decimal it was written as: 0.5 is
  // 1/2, but 0.1 is a fraction over 2^55.
  EXPECT_EQ(number_to_text(to_exact(real(0.5))), "1/2");
  EXPECT_EQ(number_to_text(to_exact(real(1e20))), "100000000000000000000");
  EXPECT_EQ(number_to_text(to_exact(real(0.1))), "3602879701896397/36028797018963968");
  EXPECT_EQ(number_to_text(to_inexact(num("1/3"))), ".3333333333333333");
  EXPECT_THROW(to_exact(num("+inf.0")), Error);
  // Exact values are rounded to the nearest double, ties to even.
  struct Case {
    Value exact;
    double nearest;
  };
  // From 2^55 up, neighbouring doubles are 8 apart, so an excess of 5 is past the midpoint of 4
  // and goes up to 2^55 + 8. 2^1024 is beyond the largest double and becomes infinity.
  const Case cases[] = {
      {num("9007199254740993"), 9007199254740992.0},    // 2^53 + 1: tie, to even
      {num("9007199254740995"), 9007199254740996.0},    // 2^53 + 3: tie, to even
      {num("36028797018963973"), 36028797018963976.0},  // 2^55 + 5: past the tie, up
      {power_of_two(1023), std::ldexp(1.0, 1023)},
      {power_of_two(1024), std::numeric_limits<double>::infinity()},
      {num("-1/3"), -1.0 / 3},
      {num("1/1000000000000000000000"), 1e-21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(number_to_text(c.exact));
    EXPECT_EQ(to_double(c.exact), c.nearest);
  }
  // Subnormal results: 1/2^1074 is the smallest double; 1/2^1075 is a tie
  // that rounds to zero, and 3/2^1076 rounds up to the smallest.
  mpq_t q;
  mpq_init(q);
  for (auto [num_value, exponent, expected] :
       {std::tuple{1UL, 1074UL, 5e-324}, std::tuple{1UL, 1075UL, 0.0}, std::tuple{3UL, 1076UL, 5e-324}}) {
    // The parts are written straight into q. An odd numerator over a power of two is already in
    // lowest terms, so no mpq_canonicalize is needed. 3/2^1076 is three quarters of the smallest
    // double, nearer to it than to zero.
    mpz_set_ui(mpq_numref(q), num_value);
    mpz_ui_pow_ui(mpq_denref(q), 2, exponent);
    EXPECT_EQ(to_double(rational_from_mpq(q)), expected) << num_value << "/2^" << exponent;
  }
  mpq_clear(q);
}

TEST(NumberTower, NonNumbersAreNamedErrors) {
  struct Case {
    // The operations are called through pointers, with a valid first operand and a bad second one.
    // The message must name the operator as the language spells it, not the C++ function.
    Value (*op)(const Value&, const Value&);
    const char* message;
  };
  const Case cases[] = {
      {add, "+: not a number"}, {subtract, "-: not a number"}, {multiply, "*: not a number"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.op(integer(1), make_string("x"));
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_THROW(negate(Value::null()), Error);
  EXPECT_THROW(is_zero(Value::null()), Error);
  EXPECT_THROW(compare_numbers(integer(1), Value::null()), Error);
  EXPECT_THROW(to_double(Value::null()), Error);
}

}  // namespace
}  // namespace tildefmt
