/*
 * Pins the size limit of exact integers at its edge: 2^k_bits - 1 is accepted and 2^k_bits is an
 * Error. The edge is reached from a GMP value, from arithmetic called by name through a Runtime,
 * and from numeric text. Errors are turned into strings, so a case compares the whole message,
 * including the operation it names.
 */
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/limits.hpp"
#include "runtime/number.hpp"
#include "tildefmt/tildefmt.hpp"

namespace tildefmt {
namespace {

constexpr std::size_t k_bits = limits::k_max_integer_bits;

// 2^k + delta, built by GMP directly (below the checks of the host).
Value power_of_two_plus(std::size_t k, long delta) {
  mpz_t z;
  mpz_init(z);
  mpz_ui_pow_ui(z, 2, k);
  if (delta >= 0) {
    mpz_add_ui(z, z, static_cast<unsigned long>(delta));
  } else {
    mpz_sub_ui(z, z, static_cast<unsigned long>(-delta));
  }
  Value v;
  // integer_from_mpz throws once z is past the limit, and mpz_t has no destructor, so z has to be
  // cleared on this path too.
  try {
    v = integer_from_mpz(z, "test");
  } catch (...) {
    mpz_clear(z);
    throw;
  }
  mpz_clear(z);
  return v;
}

// Success gives "no error", so one string comparison covers both outcomes. An exception other than
// Error passes through and fails the test.
std::string error_of(auto&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

std::string too_large(const char* who) {
  return std::string(who) + ": exact integer too large (the limit is 3321928 bits, just under 10^1000000)";
}

TEST(IntegerLimit, TheLargestIntegerIsMadeAndPrintedOnePastIsRefused) {
  Value largest = power_of_two_plus(k_bits, -1);
  EXPECT_EQ(number_to_text(largest).size(), limits::k_max_integer_digits);
  EXPECT_EQ(error_of([] { power_of_two_plus(k_bits, 0); }), too_large("test"));
  // 2^k_bits is just under 10^k_max_integer_digits.
  EXPECT_EQ(number_to_text(largest).substr(0, 1), "9");
}

TEST(IntegerLimit, OperationsPastTheLimitAreErrorsAndTheRuntimeGoesOn) {
  Runtime rt;
  Value largest = power_of_two_plus(k_bits, -1);
  // Exponents add in a product: half * half is 2^k_bits, one bit too long, while half * below_half
  // needs exactly k_bits bits and fits.
  Value half = power_of_two_plus(k_bits / 2, 0);  // k_bits / 2 + 1 bits
  Value below_half = power_of_two_plus(k_bits / 2 - 1, 0);
  struct Case {
    const char* name;
    std::vector<Value> args;
    std::string error;  // empty: the call succeeds
  };
  const Case cases[] = {
      {"*", {half, below_half}, ""},  // 2^(k_bits - 1)
      {"*", {half, half}, too_large("*")},
      {"*", {largest, largest}, too_large("*")},
      {"*", {largest, integer(2)}, too_large("*")},
      {"*", {largest, integer(1)}, ""},
      {"+", {largest, integer(1)}, too_large("+")},
      {"+", {largest, integer(0)}, ""},
      {"-", {negate(largest), integer(1)}, too_large("-")},
      {"-", {largest, integer(1)}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.error);
    std::string error = error_of([&] { rt.call(c.name, c.args); });
    EXPECT_EQ(error, c.error.empty() ? "no error" : c.error);
    EXPECT_EQ(rt.format("~a", {integer(7)}), "7");
  }
}

TEST(IntegerLimit, TextIsMeasuredBeforeItIsConverted) {
  // A hex digit is four bits and 3321928 / 4 is 830482, so that many f digits make 2^k_bits - 1,
  // and a 1 before as many zeros makes 2^k_bits.
  const std::string hex_largest = "#x" + std::string(k_bits / 4, 'f');
  const std::string hex_past = "#x1" + std::string(k_bits / 4, '0');
  struct Case {
    std::string text;
    bool fits;
  };
  // Digit count alone does not settle a decimal number of exactly 1,000,000 digits, as the limit
  // lies inside that range. The decimal cases therefore use 999,999 nines, which fit, and
  // 10^1000000, which does not.
  const Case cases[] = {
      {hex_largest, true},
      {hex_past, false},
      {"#x-" + hex_past.substr(2), false},
      {std::string(999'999, '9'), true},
      {"1" + std::string(limits::k_max_integer_digits, '0'), false},
      // Ten million digits: refused from their count, not converted.
      {std::string(10'000'000, '7'), false},
      {"1/" + std::string(10'000'000, '3'), false},
      {std::string(10'000'000, '3') + "/7", false},
      {"#e1e100000", true},
      {"#e." + std::string(3'000'000, '0') + "1", false},
      {"#e" + std::string(2'000'000, '1') + ".5", false},
      // Leading zeros are not significant.
      {std::string(5'000'000, '0') + "12", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20) + "... (" + std::to_string(c.text.size()) + " characters)");
    std::string error = error_of([&] { string_to_number(c.text); });
    EXPECT_EQ(error, c.fits ? "no error" : too_large("string->number"));
  }
  // The reader names the token where the number starts.
  EXPECT_EQ(error_of([&] { read("(1 " + hex_past + ")"); }),
            "read: " + too_large("string->number") + " at line 1, column 4");
}

}  // namespace
}  // namespace tildefmt
