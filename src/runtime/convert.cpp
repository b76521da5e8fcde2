// The out-of-line parts of the C++ value conversions (tildefmt/convert.hpp).

#include "tildefmt/convert.hpp"

#include <cstdio>
#include <string>

#include "runtime/object.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt::detail {

Value integer_from_magnitude(bool negative, std::uint64_t high, std::uint64_t low) {
  Value v = make_object<Bignum>();
  mpz_t& z = as<Bignum>(v)->z;
  // Whole 64-bit words in, most significant first, whatever the size of
  // GMP's limbs.
  const std::uint64_t words[2] = {high, low};
  // The arguments 1 and 0 mean most significant word first and native byte order within a word, so
  // high = 1 and low = 0 load as 2^64.
  mpz_import(z, 2, 1, sizeof(std::uint64_t), 0, 0, words);
  if (negative) mpz_neg(z, z);
  // The sign is already applied, so the range test sees the final value. Whatever fits a fixnum is
  // returned as one, and the Bignum is dropped: high = 0, low = 5 and negative give fixnum -5.
  if (mpz_fits_slong_p(z) != 0) {
    long n = mpz_get_si(z);
    if (n >= Value::k_fixnum_min && n <= Value::k_fixnum_max) return Value::fixnum(n);
  }
  return v;
}

Value character_from_unit(char32_t unit, char32_t limit, const char* who) {
  // The limit also selects the wording: 0x7F means the unit came as a single byte, so 0xE9 is
  // reported as "0xE9", not "U+00E9".
  if (unit > limit || (unit >= 0xD800 && unit <= 0xDFFF)) {
    char code[16];
    bool byte = limit == 0x7F;
    std::snprintf(code, sizeof code, byte ? "0x%02X" : "U+%04X", static_cast<unsigned>(unit));
    throw Error(std::string(who) + " " + code +
                (byte ? " is not a character by itself (only ASCII is; pass a char32_t or a string)"
                      : " is not a Unicode scalar value"));
  }
  return Value::character(unit);
}

void ListBuilder::push(Value v) {
  Value cell = make_object<Pair>(std::move(v), Value::null());
  // Taken before the cell is moved away. The list owns the pair through head_ or the previous cdr,
  // and last_ merely points at it.
  Object* pair = cell.object();
  if (last_ == nullptr) {
    head_ = std::move(cell);
  } else {
    static_cast<Pair*>(last_)->cdr = std::move(cell);
  }
  last_ = pair;
}

Value string_from_c_string(const char* utf8) {
  if (utf8 == nullptr) throw Error("const char*: null pointer passed as a string");
  return make_string(utf8);
}

}  // namespace tildefmt::detail
