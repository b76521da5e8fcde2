// PLACEHOLDER: replaced by the real implementation.
#include "runtime/number.hpp"
#include "runtime/object.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt {
namespace { [[noreturn]] void todo(const char* w) { throw Error(std::string("not yet implemented: ") + w); } }
bool is_exact(const Value& n) { return n.is_fixnum(); }
bool is_exact_integer(const Value& v) { return v.is_fixnum() || v.has_kind(detail::ObjectKind::bignum); }
bool is_integer(const Value& v) { return is_exact_integer(v); }
std::optional<std::int64_t> exact_integer_value(const Value& v) { if (v.is_fixnum()) return v.fixnum_value(); return std::nullopt; }
Value add(const Value& a, const Value& b) { if (a.is_fixnum() && b.is_fixnum()) return integer(a.fixnum_value() + b.fixnum_value()); todo("+"); }
Value subtract(const Value& a, const Value& b) { if (a.is_fixnum() && b.is_fixnum()) return integer(a.fixnum_value() - b.fixnum_value()); todo("-"); }
Value negate(const Value& a) { return subtract(Value::fixnum(0), a); }
Value absolute(const Value& a) { return is_negative(a) ? negate(a) : a; }
int compare_numbers(const Value& a, const Value& b) { if (a.is_fixnum() && b.is_fixnum()) return a.fixnum_value() < b.fixnum_value() ? -1 : a.fixnum_value() > b.fixnum_value(); todo("compare"); }
bool numbers_equal(const Value& a, const Value& b) { return compare_numbers(a, b) == 0; }
bool is_zero(const Value& n) { return n.is_fixnum() && n.fixnum_value() == 0; }
bool is_negative(const Value& n) { return n.is_fixnum() && n.fixnum_value() < 0; }
Value integer_from_mpz(const mpz_t) { todo("integer_from_mpz"); }
Value rational_from_mpq(const mpq_t) { todo("rational_from_mpq"); }
void append_fixnum_text(std::string& out, std::int64_t n) { out += std::to_string(n); }
std::string number_to_text(const Value& n, int) { if (n.is_fixnum()) return std::to_string(n.fixnum_value()); todo("number->string"); }
Value number_to_string(const Value& n, int radix) { return detail::latin1_string(number_to_text(n, radix)); }
Value string_to_number(std::string_view text, int) { try { std::size_t k; long long v = std::stoll(std::string(text), &k); if (k == text.size()) return integer(v); } catch (...) {} return Value::boolean(false); }
}
