// The text of numbers in both directions: `number->string` and
// `string->number`.

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/fixnum_text.hpp"
#include "runtime/gmp_values.hpp"
#include "runtime/limits.hpp"
#include "runtime/number.hpp"
#include "runtime/object.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

using detail::as;
using detail::Mpq;
using detail::Mpz;
using detail::NumberRank;

namespace {

constexpr const char* k_radix_message = "number->string: radix must be an exact integer from 2 to 36";

void append_mpz(std::string& out, const mpz_t z, int radix) {
  // mpz_sizeinbase may overstate by one; the sign and the terminator take
  // two more.
  std::size_t old = out.size();
  out.resize(old + mpz_sizeinbase(z, radix) + 2);
  mpz_get_str(out.data() + old, radix, z);
  out.resize(old + std::strlen(out.data() + old));
}

// Shortest round-trip digits of a finite, non-zero double, written as
// positional text when the decimal exponent k of d.ddd x 10^k lies in
// [-7, 21), and in exponent form otherwise.
void append_double(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "+nan.0";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "+inf.0" : "-inf.0";
    return;
  }
  if (d == 0.0) {
    out += std::signbit(d) ? "-0." : "0.";
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int k = 0;
  std::string_view exp = sci.substr(e_at + 1);
  if (exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), k);
  auto n = static_cast<int>(digits.size());
  if (k >= 21 || k < -7) {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(k);
  } else if (k >= 0) {
    if (n <= k + 1) {
      out += digits;
      out.append(static_cast<std::size_t>(k + 1 - n), '0');
      out += '.';
    } else {
      out.append(digits, 0, static_cast<std::size_t>(k + 1));
      out += '.';
      out.append(digits, static_cast<std::size_t>(k + 1));
    }
  } else {
    out += '.';
    out.append(static_cast<std::size_t>(-k - 1), '0');
    out += digits;
  }
}

}  // namespace

void append_fixnum_text(std::string& out, std::int64_t n) {
  char buf[k_max_fixnum_text];
  out.append(buf, write_fixnum(buf, n));
}

std::string number_to_text(const Value& n, int radix) {
  NumberRank rank = detail::number_rank(n, "number->string");
  if (radix < 2 || radix > 36) throw Error(k_radix_message);
  std::string out;
  switch (rank) {
    case NumberRank::fixnum: {
      char buf[k_max_fixnum_text];
      out.assign(buf, write_fixnum(buf, n.fixnum_value(), radix));
      break;
    }
    case NumberRank::bignum: append_mpz(out, as<detail::Bignum>(n)->z, radix); break;
    case NumberRank::ratnum: {
      const auto& q = as<detail::Ratnum>(n)->q;
      append_mpz(out, mpq_numref(q), radix);
      out += '/';
      append_mpz(out, mpq_denref(q), radix);
      break;
    }
    case NumberRank::flonum:
      if (radix != 10) throw Error("number->string: an inexact number can only be written in radix 10");
      append_double(out, as<detail::Flonum>(n)->d);
      break;
  }
  return out;
}

Value number_to_string(const Value& n, int radix) { return detail::latin1_string(number_to_text(n, radix)); }

Value number_to_string(const Value& n, const Value& radix) {
  detail::number_rank(n, "number->string");
  if (!radix.is_fixnum() || radix.fixnum_value() < 2 || radix.fixnum_value() > 36) {
    throw Error(k_radix_message);
  }
  return number_to_string(n, static_cast<int>(radix.fixnum_value()));
}

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

// Reads the syntax of one real number: prefixes, sign, then an integer, a
// ratio or (radix 10 only) a decimal with an optional exponent.
class NumberReader {
 public:
  NumberReader(std::string_view text, int radix) : text_(text), radix_(radix) {}

  Value read() {
    if (!read_prefixes()) return no();
    std::string_view body = text_.substr(pos_);
    if (body.empty()) return no();
    bool negative = body.front() == '-';
    bool signed_text = negative || body.front() == '+';
    if (signed_text) {
      std::string_view word = body.substr(1);
      if (equals_ignoring_case(word, "inf.0") || equals_ignoring_case(word, "nan.0")) {
        if (exactness_ == 'e') return no();
        double d = lower(word[0]) == 'i' ? std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::quiet_NaN();
        return real(negative && lower(word[0]) == 'i' ? -d : d);
      }
      ++pos_;
    }
    std::string_view whole = digits();
    if (peek() == '/') {
      ++pos_;
      std::string_view den = digits();
      if (whole.empty() || den.empty() || pos_ != text_.size()) return no();
      return ratio(negative, whole, den);
    }
    std::string_view fraction;
    bool point = false;
    if (peek() == '.') {
      if (radix_ != 10) return no();
      point = true;
      ++pos_;
      fraction = digits();
    }
    if (whole.empty() && fraction.empty()) return no();
    bool has_exponent = false;
    long exponent = 0;
    if (radix_ == 10 && lower(peek()) == 'e') {
      has_exponent = true;
      ++pos_;
      if (!read_exponent(exponent)) return no();
    }
    if (pos_ != text_.size()) return no();
    if (!point && !has_exponent) {
      Value n = exact_integer(negative, whole);
      return exactness_ == 'i' ? to_inexact(n) : n;
    }
    if (exactness_ == 'e') return exact_decimal(negative, whole, fraction, exponent);
    return inexact_decimal(negative, whole, fraction, exponent);
  }

 private:
  static Value no() { return Value::boolean(false); }

  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  bool read_prefixes() {
    bool radix_given = false;
    while (peek() == '#') {
      if (pos_ + 1 >= text_.size()) return false;
      char c = lower(text_[pos_ + 1]);
      if (c == 'e' || c == 'i') {
        if (exactness_ != 0) return false;
        exactness_ = c;
      } else if (c == 'x' || c == 'b' || c == 'o' || c == 'd') {
        if (radix_given) return false;
        radix_given = true;
        radix_ = c == 'x' ? 16 : c == 'b' ? 2 : c == 'o' ? 8 : 10;
      } else {
        return false;
      }
      pos_ += 2;
    }
    return true;
  }

  std::string_view digits() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && digit_value(text_[pos_]) < radix_) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // An exponent is saturated far past any double's range; only an exact
  // result needs its true value, and that is bounded separately.
  bool read_exponent(long& exponent) {
    bool negative = false;
    if (peek() == '+' || peek() == '-') {
      negative = peek() == '-';
      ++pos_;
    }
    std::size_t start = pos_;
    constexpr long k_saturated = 1'000'000'000'000L;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (exponent < k_saturated) exponent = exponent * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (negative) exponent = -exponent;
    return pos_ > start;
  }

  // Digits whose value is certainly past the limit on exact integers are
  // refused before GMP converts them: n significant digits in radix r are
  // at least r^(n-1), which has more than (n-1) * log2(r) bits. What is
  // let through is at most a few bits over, and is checked exactly when
  // the number is made.
  static void check_digits(std::string_view digits, int radix) {
    std::size_t lead = digits.find_first_not_of('0');
    std::size_t significant = lead == std::string_view::npos ? 0 : digits.size() - lead;
    if (significant > 1 && static_cast<double>(significant - 1) * std::log2(radix) >
                               static_cast<double>(limits::k_max_integer_bits)) {
      detail::integer_too_large("string->number");
    }
  }

  void load_digits(mpz_t out, std::string_view digits) const {
    check_digits(digits, radix_);
    std::string text(digits);
    mpz_set_str(out, text.c_str(), radix_);
  }

  Value exact_integer(bool negative, std::string_view digits) const {
    std::uint64_t small = 0;
    bool fits = true;
    for (char c : digits) {
      if (__builtin_mul_overflow(small, static_cast<std::uint64_t>(radix_), &small) ||
          __builtin_add_overflow(small, static_cast<std::uint64_t>(digit_value(c)), &small)) {
        fits = false;
        break;
      }
    }
    if (fits && small <= static_cast<std::uint64_t>(Value::k_fixnum_max)) {
      auto n = static_cast<std::int64_t>(small);
      return Value::fixnum(negative ? -n : n);
    }
    Mpz z;
    load_digits(z.z, digits);
    if (negative) mpz_neg(z.z, z.z);
    return integer_from_mpz(z.z, "string->number");
  }

  Value ratio(bool negative, std::string_view num, std::string_view den) const {
    Mpq q;
    load_digits(mpq_numref(q.q), num);
    load_digits(mpq_denref(q.q), den);
    if (mpz_sgn(mpq_denref(q.q)) == 0) return no();
    if (negative) mpz_neg(mpq_numref(q.q), mpq_numref(q.q));
    Value n = rational_from_mpq(q.q, "string->number");
    return exactness_ == 'i' ? to_inexact(n) : n;
  }

  // "#e1.25e2": the digits as an integer, scaled by a power of ten.
  static Value exact_decimal(bool negative, std::string_view whole, std::string_view fraction,
                             long exponent) {
    if (exponent > limits::k_max_exact_exponent || exponent < -limits::k_max_exact_exponent) {
      throw Error("string->number: exponent too large for an exact number");
    }
    std::string digits(whole);
    digits.append(fraction);
    check_digits(digits, 10);
    long scale = exponent - static_cast<long>(fraction.size());
    // 10^scale multiplies the numerator: past the limit, so is the result.
    // 10^-scale is the denominator: the numerator (itself within the limit)
    // can cancel at most its own bits of it.
    constexpr double k_log2_10 = 3.321928094887362;
    double power_bits = static_cast<double>(scale < 0 ? -scale : scale) * k_log2_10;
    double allowed = static_cast<double>(limits::k_max_integer_bits) * (scale < 0 ? 2.0 : 1.0);
    if (power_bits > allowed) detail::integer_too_large("string->number");
    Mpq q;
    mpz_set_str(mpq_numref(q.q), digits.c_str(), 10);
    if (negative) mpz_neg(mpq_numref(q.q), mpq_numref(q.q));
    Mpz power;
    mpz_ui_pow_ui(power.z, 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
    if (scale >= 0) {
      mpz_mul(mpq_numref(q.q), mpq_numref(q.q), power.z);
    } else {
      mpz_set(mpq_denref(q.q), power.z);
    }
    return rational_from_mpq(q.q, "string->number");
  }

  static Value inexact_decimal(bool negative, std::string_view whole, std::string_view fraction,
                               long exponent) {
    // Written out in full ("0.5e0", "5.0e0") so that the parse does not
    // depend on how the library treats an empty side of the point.
    std::string text(whole.empty() ? "0" : whole);
    text += '.';
    text.append(fraction.empty() ? "0" : fraction);
    text += 'e';
    text += std::to_string(exponent);
    double d = 0.0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), d);
    if (res.ec == std::errc::result_out_of_range) {
      // Too large or too small for a double: the decimal magnitude of the
      // first non-zero digit tells which.
      std::size_t lead = whole.find_first_not_of('0');
      long magnitude = 0;
      if (lead != std::string_view::npos) {
        magnitude = static_cast<long>(whole.size() - lead) + exponent;
      } else {
        std::size_t first = fraction.find_first_not_of('0');
        magnitude = exponent - static_cast<long>(first == std::string_view::npos ? 0 : first);
      }
      d = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return real(negative ? -d : d);
  }

  std::string_view text_;
  int radix_;
  std::size_t pos_ = 0;
  char exactness_ = 0;
};

}  // namespace

Value string_to_number(std::string_view text, int radix) {
  if (radix < 2 || radix > 36) throw Error("string->number: radix must be an exact integer from 2 to 36");
  return NumberReader(text, radix).read();
}

}  // namespace tildefmt
