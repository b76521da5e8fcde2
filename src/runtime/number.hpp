#pragma once

// The numeric tower: fixnums (immediate), bignums (GMP mpz), exact
// rationals (GMP mpq) and inexact reals (double). Every operation returns
// normalised values: an exact integer that fits a fixnum is a fixnum, and a
// rational with denominator 1 is an integer. Errors throw tildefmt::Error
// with the operation's Scheme name ("number->string: ...").

#include <gmp.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tildefmt/value.hpp"

namespace tildefmt {

// Scheme `exact?`; throws on non-numbers ("exact?: not a number").
bool is_exact(const Value& n);
bool is_exact_integer(const Value& v);
// Scheme `integer?`: exact integers and inexact reals with no fraction.
bool is_integer(const Value& v);

// The value of an exact integer when it fits in int64_t.
std::optional<std::int64_t> exact_integer_value(const Value& v);

/// Arithmetic on numbers; throws on non-numbers ("+: not a number").
/// Exact operands give exact results; an inexact operand makes the result
/// inexact.
///
///   add(integer(1), real(0.5));  // 1.5
Value add(const Value& a, const Value& b);
Value subtract(const Value& a, const Value& b);
Value multiply(const Value& a, const Value& b);
Value negate(const Value& a);
Value absolute(const Value& a);
// -1, 0 or 1. Comparison with NaN: throws nothing, treats NaN as unordered
// and answers 1 (callers that need `=` use numbers_equal).
int compare_numbers(const Value& a, const Value& b);
bool numbers_equal(const Value& a, const Value& b);  // Scheme `=`
bool is_zero(const Value& n);
bool is_negative(const Value& n);
// True for an inexact NaN, false for every other value.
bool is_nan(const Value& v);

// The nearest double to a number (exact integers and rationals are rounded
// correctly, half to even); throws on non-numbers.
double to_double(const Value& n);
/// `exact`: the exact value of a number; an exact number comes back as it
/// is. Infinities and NaN have no exact value and throw.
///
///   to_exact(real(0.5));  // 1/2
Value to_exact(const Value& n);
// `inexact`: the number as a double Value.
Value to_inexact(const Value& n);

// Builds a normalised exact integer from an mpz (copied). A value past the
// limit on exact integers throws "WHO: exact integer too large ...".
Value integer_from_mpz(const mpz_t z, const char* who = "number");
// Builds a normalised exact rational from an mpq (copied; need not be
// canonical); either side past the limit throws as above.
Value rational_from_mpq(const mpq_t q, const char* who = "number");

/// `number->string`. Exact numbers in radix 2..36 with lower-case digits,
/// rationals as "1/3"; an inexact real in radix 10 only, as its shortest
/// round-trip digits (".5", "1.", "1e21", "+inf.0", "-0."). Anything else
/// throws.
///
///   number_to_text(integer(255), 16);  // "ff"
///   number_to_text(real(0.5));         // ".5"
std::string number_to_text(const Value& n, int radix = 10);
// The same text as a string Value.
Value number_to_string(const Value& n, int radix = 10);
// The same with the radix as any Value: it must be an exact integer from 2
// to 36, or this throws.
Value number_to_string(const Value& n, const Value& radix);
// Appends the radix-10 text of a fixnum to `out` without allocating a Value.
void append_fixnum_text(std::string& out, std::int64_t n);

/// `string->number`: the numeric syntax the reader accepts (signs, decimal
/// points, exponents, rationals, #x #b #o #d #e #i prefixes, +inf.0 -inf.0
/// +nan.0). Answers #f for text that is not a number, a lone sign included.
/// A radix outside 2..36 throws.
///
///   string_to_number("#e1.5");  // 3/2
///   string_to_number("+");      // #f
Value string_to_number(std::string_view text, int radix = 10);

}  // namespace tildefmt
