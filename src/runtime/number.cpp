/*
 * Implements arithmetic, comparison and conversion over fixnums, GMP integers, GMP rationals and
 * doubles. An operation first tries two fixnums directly, then ranks its operands with
 * number_rank, which also rejects non-numbers, and lets the ranks choose double, mpq or mpz work.
 * Exact GMP results go back through integer_from_mpz or rational_from_mpq, which normalise them
 * and enforce the bit limit. Conversions to double share ratio_to_double, so large integers and
 * ratios round alike.
 */
#include "runtime/number.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "runtime/gmp_values.hpp"
#include "runtime/limits.hpp"
#include "runtime/object.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

using detail::as;
using detail::Bignum;
using detail::Flonum;
using detail::ObjectKind;
using detail::Ratnum;

namespace detail {

NumberRank number_rank(const Value& v, const char* who) {
  if (v.is_fixnum()) return NumberRank::fixnum;
  if (v.is_heap()) {
    switch (v.object()->kind) {
      case ObjectKind::bignum: return NumberRank::bignum;
      case ObjectKind::ratnum: return NumberRank::ratnum;
      case ObjectKind::flonum: return NumberRank::flonum;
      default: break;
    }
  }
  throw Error(std::string(who) + ": not a number");
}

// Expects an initialised `out` and a value already ranked as an integer, since whatever is not a
// fixnum is read as a Bignum.
void load_mpz(mpz_t out, const Value& v) {
  if (v.is_fixnum()) {
    mpz_set_si(out, static_cast<long>(v.fixnum_value()));
  } else {
    mpz_set(out, as<Bignum>(v)->z);
  }
}

// Flonums must be dealt with before this call: the last branch takes the value for a Ratnum.
// Integers get denominator 1, which is already the canonical form GMP's rational functions need.
void load_mpq(mpq_t out, const Value& v) {
  if (v.is_fixnum()) {
    mpq_set_si(out, static_cast<long>(v.fixnum_value()), 1);
  } else if (v.has_kind(ObjectKind::bignum)) {
    mpq_set_z(out, as<Bignum>(v)->z);
  } else {
    mpq_set(out, as<Ratnum>(v)->q);
  }
}

void integer_too_large(const char* who) {
  throw Error(std::string(who) + ": exact integer too large (the limit is " +
              std::to_string(limits::k_max_integer_bits) + " bits, just under 10^" +
              std::to_string(limits::k_max_integer_digits) + ")");
}

// Counts the bits of the magnitude: 255 gives 64 - 56 = 8. Zero is handled apart in both branches,
// because __builtin_clzll(0) is undefined and mpz_sizeinbase answers 1 for zero.
std::size_t integer_bits(const Value& v) {
  if (v.is_fixnum()) {
    std::int64_t n = v.fixnum_value();
    auto magnitude = static_cast<std::uint64_t>(n < 0 ? -n : n);
    return magnitude == 0 ? 0 : static_cast<std::size_t>(64 - __builtin_clzll(magnitude));
  }
  const mpz_t& z = as<Bignum>(v)->z;
  return mpz_sgn(z) == 0 ? 0 : mpz_sizeinbase(z, 2);
}

double ratio_to_double(const mpz_t num, const mpz_t den) {
  int sign = mpz_sgn(num) * mpz_sgn(den);
  if (sign == 0) return 0.0;
  Mpz n;
  Mpz d;
  mpz_abs(n.z, num);
  mpz_abs(d.z, den);
  // The value lies in (2^(e-1), 2^(e+1)). Past these bounds it is
  // certainly beyond the largest double or below half the smallest one.
  long e = static_cast<long>(mpz_sizeinbase(n.z, 2)) - static_cast<long>(mpz_sizeinbase(d.z, 2));
  if (e > 1025) return sign * std::numeric_limits<double>::infinity();
  // The multiplication keeps the sign of a vanishing value, so a tiny negative ratio becomes -0.0.
  if (e < -1077) return sign * 0.0;
  // Scale so that the integer quotient q carries the 53 bits of the
  // result (fewer for a subnormal, whose last bit weighs 2^-1074), then
  // round q half to even from the exact remainder.
  long s = std::min(53 - e, 1074L);
  Mpz sn;
  Mpz sd;
  Mpz q;
  Mpz r;
  // A negative shift enlarges the divisor instead of dropping bits of the numerator, so the
  // remainder stays exact for the rounding. n and d are left untouched, which lets the division
  // run a second time.
  auto divide = [&](long shift) {
    if (shift >= 0) {
      mpz_mul_2exp(sn.z, n.z, static_cast<mp_bitcnt_t>(shift));
      mpz_set(sd.z, d.z);
    } else {
      mpz_set(sn.z, n.z);
      mpz_mul_2exp(sd.z, d.z, static_cast<mp_bitcnt_t>(-shift));
    }
    mpz_tdiv_qr(q.z, r.z, sn.z, sd.z);
  };
  divide(s);
  // The first quotient can have 54 bits, as the size estimate is off by up to a factor of two. For
  // 3/1, e is 1 and s is 52, so q = 3 * 2^52 has 54 bits; repeating with s = 51 gives 53.
  if (mpz_sizeinbase(q.z, 2) > 53) divide(--s);
  // Comparing twice the remainder with the divisor tells whether the rest is below, at or above
  // one half. For 2^53 + 1 over 1, s ends at -1, q is 2^52 and r is 1 against a divisor of 2: a
  // tie, and q is even, so the result is 2^53.
  mpz_mul_2exp(r.z, r.z, 1);
  int c = mpz_cmp(r.z, sd.z);
  if (c > 0 || (c == 0 && mpz_odd_p(q.z))) mpz_add_ui(q.z, q.z, 1);
  // q <= 2^53 converts exactly, and scaling by a power of two is exact
  // unless it overflows, which gives the infinity it should.
  double m = static_cast<double>(mpz_get_ui(q.z));
  return sign * std::ldexp(m, static_cast<int>(-s));
}

}  // namespace detail

using detail::integer_bits;
using detail::integer_too_large;
using detail::load_mpq;
using detail::load_mpz;
using detail::Mpq;
using detail::Mpz;
using detail::number_rank;
using detail::NumberRank;

namespace {

bool is_exact_rank(NumberRank r) { return r != NumberRank::flonum; }
bool is_integer_rank(NumberRank r) { return r == NumberRank::fixnum || r == NumberRank::bignum; }

double exact_to_double(const Value& v, NumberRank r) {
  switch (r) {
    case NumberRank::fixnum: return static_cast<double>(v.fixnum_value());
    case NumberRank::bignum: {
      // Goes through ratio_to_double with denominator 1 because mpz_get_d truncates instead of
      // rounding to nearest.
      Mpz one;
      mpz_set_ui(one.z, 1);
      return detail::ratio_to_double(as<Bignum>(v)->z, one.z);
    }
    case NumberRank::ratnum:
      return detail::ratio_to_double(mpq_numref(as<Ratnum>(v)->q), mpq_denref(as<Ratnum>(v)->q));
    case NumberRank::flonum: return as<Flonum>(v)->d;
  }
  return 0.0;
}

enum class Op { add, subtract, multiply };

Value arithmetic(Op op, const Value& a, const Value& b, const char* who) {
  if (a.is_fixnum() && b.is_fixnum()) {
    // Fixnums have 63 bits, so their sum and difference fit an int64_t.
    std::int64_t x = a.fixnum_value();
    std::int64_t y = b.fixnum_value();
    std::int64_t r = 0;
    switch (op) {
      case Op::add: return integer(x + y);
      case Op::subtract: return integer(x - y);
      case Op::multiply:
        // A product past int64_t, such as 2^40 times 2^40, leaves the switch and is computed again
        // in GMP below.
        if (!__builtin_mul_overflow(x, y, &r)) return integer(r);
        break;
    }
  }
  NumberRank ra = number_rank(a, who);
  NumberRank rb = number_rank(b, who);
  // Both ranks are known by now, so a non-number on either side has thrown even when the other is
  // a flonum. One inexact operand turns both into doubles, and an exact one may lose digits here.
  if (ra == NumberRank::flonum || rb == NumberRank::flonum) {
    double x = exact_to_double(a, ra);
    double y = exact_to_double(b, rb);
    switch (op) {
      case Op::add: return real(x + y);
      case Op::subtract: return real(x - y);
      case Op::multiply: return real(x * y);
    }
  }
  if (ra == NumberRank::ratnum || rb == NumberRank::ratnum) {
    Mpq x;
    Mpq y;
    load_mpq(x.q, a);
    load_mpq(y.q, b);
    switch (op) {
      case Op::add: mpq_add(x.q, x.q, y.q); break;
      case Op::subtract: mpq_sub(x.q, x.q, y.q); break;
      case Op::multiply: mpq_mul(x.q, x.q, y.q); break;
    }
    return rational_from_mpq(x.q, who);
  }
  // A product has the bits of its factors together, or one fewer; one
  // that is certainly too large is refused before GMP builds it. Sums and
  // the rational operations stay within twice the limit and are checked
  // when the result is made.
  if (op == Op::multiply && integer_bits(a) + integer_bits(b) > limits::k_max_integer_bits + 1) {
    integer_too_large(who);
  }
  Mpz x;
  Mpz y;
  load_mpz(x.z, a);
  load_mpz(y.z, b);
  switch (op) {
    case Op::add: mpz_add(x.z, x.z, y.z); break;
    case Op::subtract: mpz_sub(x.z, x.z, y.z); break;
    case Op::multiply: mpz_mul(x.z, x.z, y.z); break;
  }
  return integer_from_mpz(x.z, who);
}

// Lies outside -1..1, so it cannot be mistaken for an ordering or for equality.
constexpr int k_unordered = 2;

// GMP comparisons promise only the sign of their result. Without this reduction a returned 2 would
// read as k_unordered.
int sign_of(int c) { return (c > 0) - (c < 0); }

// -1, 0 or 1, or k_unordered when either side is NaN.
int compare(const Value& a, const Value& b, const char* who) {
  if (a.is_fixnum() && b.is_fixnum()) {
    std::int64_t x = a.fixnum_value();
    std::int64_t y = b.fixnum_value();
    return (x > y) - (x < y);
  }
  NumberRank ra = number_rank(a, who);
  NumberRank rb = number_rank(b, who);
  if (ra == NumberRank::flonum && rb == NumberRank::flonum) {
    double x = as<Flonum>(a)->d;
    double y = as<Flonum>(b)->d;
    if (std::isnan(x) || std::isnan(y)) return k_unordered;
    return (x > y) - (x < y);
  }
  if (ra == NumberRank::flonum || rb == NumberRank::flonum) {
    // Exact against inexact compares the exact values: every finite double
    // is a rational, and rounding the exact side could make unequal
    // numbers equal.
    bool flip = rb != NumberRank::flonum;
    // f is the inexact side and x the exact one. c orders x against f, so it is negated at the end
    // when f came first.
    const Value& f = flip ? a : b;
    const Value& x = flip ? b : a;
    double d = as<Flonum>(f)->d;
    int c = 0;
    if (std::isnan(d)) return k_unordered;
    // Infinities are settled before mpq_set_d, which accepts only finite doubles; every exact
    // number lies below +inf and above -inf.
    if (std::isinf(d)) {
      c = d > 0 ? -1 : 1;
    } else {
      Mpq qd;
      Mpq qx;
      mpq_set_d(qd.q, d);
      load_mpq(qx.q, x);
      c = sign_of(mpq_cmp(qx.q, qd.q));
    }
    return flip ? -c : c;
  }
  if (is_integer_rank(ra) && is_integer_rank(rb)) {
    Mpz x;
    Mpz y;
    load_mpz(x.z, a);
    load_mpz(y.z, b);
    return sign_of(mpz_cmp(x.z, y.z));
  }
  Mpq x;
  Mpq y;
  load_mpq(x.q, a);
  load_mpq(y.q, b);
  return sign_of(mpq_cmp(x.q, y.q));
}

// NaN and -0.0 both answer 0, since neither comparison holds for them.
int sign(const Value& n, const char* who) {
  switch (number_rank(n, who)) {
    case NumberRank::fixnum: return (n.fixnum_value() > 0) - (n.fixnum_value() < 0);
    case NumberRank::bignum: return mpz_sgn(as<Bignum>(n)->z);
    case NumberRank::ratnum: return mpq_sgn(as<Ratnum>(n)->q);
    case NumberRank::flonum: {
      double d = as<Flonum>(n)->d;
      return (d > 0) - (d < 0);
    }
  }
  return 0;
}

}  // namespace

bool is_exact(const Value& n) { return is_exact_rank(number_rank(n, "exact?")); }

bool is_exact_integer(const Value& v) { return v.is_fixnum() || v.has_kind(ObjectKind::bignum); }

bool is_integer(const Value& v) {
  if (is_exact_integer(v)) return true;
  if (!v.has_kind(ObjectKind::flonum)) return false;
  double d = as<Flonum>(v)->d;
  // The finiteness test is needed because trunc leaves an infinity unchanged, which would pass for
  // an integer.
  return std::isfinite(d) && std::trunc(d) == d;
}

std::optional<std::int64_t> exact_integer_value(const Value& v) {
  if (v.is_fixnum()) return v.fixnum_value();
  // A Bignum can still fit: 2^62 is past the 63-bit fixnum range but within int64_t.
  if (v.has_kind(ObjectKind::bignum) && mpz_fits_slong_p(as<Bignum>(v)->z)) {
    return static_cast<std::int64_t>(mpz_get_si(as<Bignum>(v)->z));
  }
  return std::nullopt;
}

Value add(const Value& a, const Value& b) { return arithmetic(Op::add, a, b, "+"); }
Value subtract(const Value& a, const Value& b) { return arithmetic(Op::subtract, a, b, "-"); }
Value multiply(const Value& a, const Value& b) { return arithmetic(Op::multiply, a, b, "*"); }

Value negate(const Value& a) {
  // The lowest fixnum, -2^62, negates to 2^62, which fits int64_t but no fixnum, so the result
  // goes through integer() and not Value::fixnum.
  if (a.is_fixnum()) return integer(-a.fixnum_value());
  switch (number_rank(a, "-")) {
    case NumberRank::flonum: return real(-as<Flonum>(a)->d);
    case NumberRank::bignum: {
      Mpz z;
      mpz_neg(z.z, as<Bignum>(a)->z);
      return integer_from_mpz(z.z);
    }
    default: {
      Mpq q;
      mpq_neg(q.q, as<Ratnum>(a)->q);
      return rational_from_mpq(q.q);
    }
  }
}

Value absolute(const Value& a) {
  if (a.has_kind(ObjectKind::flonum)) {
    // Also clears the sign of -0. and of a negative NaN.
    double d = as<Flonum>(a)->d;
    return std::signbit(d) ? real(std::fabs(d)) : a;
  }
  return sign(a, "abs") < 0 ? negate(a) : a;
}

// With a NaN the answer is 1 whichever way round the operands stand, so this is no consistent
// ordering for sorting. Errors name "<" whatever the caller was doing.
int compare_numbers(const Value& a, const Value& b) {
  int c = compare(a, b, "<");
  return c == k_unordered ? 1 : c;
}

// Mixed operands compare by exact value, so 1/10 and the double 0.1 are unequal.
bool numbers_equal(const Value& a, const Value& b) { return compare(a, b, "=") == 0; }

// The exact case relies on normalisation: an exact zero is the fixnum 0, so identity is enough.
bool is_zero(const Value& n) {
  return number_rank(n, "zero?") == NumberRank::flonum ? as<Flonum>(n)->d == 0.0 : eq(n, Value::fixnum(0));
}

bool is_negative(const Value& n) { return sign(n, "negative?") < 0; }

bool is_nan(const Value& v) { return v.has_kind(ObjectKind::flonum) && std::isnan(as<Flonum>(v)->d); }

double to_double(const Value& n) { return exact_to_double(n, number_rank(n, "inexact")); }

// Gives the double's own binary value: 0.5 becomes 1/2, but 0.1 becomes
// 3602879701896397/36028797018963968. Non-finite values must throw before mpq_set_d sees them.
Value to_exact(const Value& n) {
  if (number_rank(n, "exact") != NumberRank::flonum) return n;
  double d = as<Flonum>(n)->d;
  if (!std::isfinite(d)) throw Error("exact: no exact number for " + number_to_text(n));
  Mpq q;
  mpq_set_d(q.q, d);
  return rational_from_mpq(q.q);
}

Value to_inexact(const Value& n) {
  NumberRank r = number_rank(n, "inexact");
  return r == NumberRank::flonum ? n : real(exact_to_double(n, r));
}

Value integer_from_mpz(const mpz_t z, const char* who) {
  if (mpz_fits_slong_p(z)) return integer(static_cast<std::int64_t>(mpz_get_si(z)));
  // Checked before the object is made, so a refused value allocates no Bignum.
  if (mpz_sizeinbase(z, 2) > limits::k_max_integer_bits) detail::integer_too_large(who);
  Value v = detail::make_object<Bignum>();
  mpz_set(as<Bignum>(v)->z, z);
  return v;
}

Value rational_from_mpq(const mpq_t q, const char* who) {
  // Must come before mpq_canonicalize, which divides by zero on such input. The message names "/"
  // whatever `who` is.
  if (mpz_sgn(mpq_denref(q)) == 0) throw Error("/: division by zero");
  Mpq c;
  mpq_set(c.q, q);
  mpq_canonicalize(c.q);
  // Reducing first exposes whole results: 4/2 becomes 2/1 and leaves as an integer. The limit
  // below likewise applies to the reduced sides, not to those passed in.
  if (mpz_cmp_ui(mpq_denref(c.q), 1) == 0) return integer_from_mpz(mpq_numref(c.q), who);
  if (mpz_sizeinbase(mpq_numref(c.q), 2) > limits::k_max_integer_bits ||
      mpz_sizeinbase(mpq_denref(c.q), 2) > limits::k_max_integer_bits) {
    detail::integer_too_large(who);
  }
  Value v = detail::make_object<Ratnum>();
  // Swapping hands the limbs of the local copy to the new object without copying them again.
  mpq_swap(as<Ratnum>(v)->q, c.q);
  return v;
}

}  // namespace tildefmt
