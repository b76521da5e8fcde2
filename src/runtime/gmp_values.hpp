#pragma once

// What the number files share: the ranks of the tower, scoped GMP
// temporaries, and the loading of exact Values into GMP numbers.

#include <gmp.h>

#include <cstddef>

#include "tildefmt/value.hpp"

namespace tildefmt::detail {

enum class NumberRank { fixnum, bignum, ratnum, flonum };

// The rank of a number; throws "WHO: not a number" for anything else.
NumberRank number_rank(const Value& v, const char* who);

// An mpz_t or mpq_t that clears itself.
struct Mpz {
  mpz_t z;
  Mpz() noexcept { mpz_init(z); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
};

struct Mpq {
  mpq_t q;
  Mpq() noexcept { mpq_init(q); }
  ~Mpq() { mpq_clear(q); }
  Mpq(const Mpq&) = delete;
  Mpq& operator=(const Mpq&) = delete;
};

// `v` must be an exact integer.
void load_mpz(mpz_t out, const Value& v);
// `v` must be exact.
void load_mpq(mpq_t out, const Value& v);

// num/den rounded to the nearest double, half to even; den is not zero.
double ratio_to_double(const mpz_t num, const mpz_t den);

// "WHO: exact integer too large ...": a result past limits::k_max_integer_bits.
[[noreturn]] void integer_too_large(const char* who);
// Bits of the magnitude of an exact integer Value (0 for zero).
std::size_t integer_bits(const Value& v);

}  // namespace tildefmt::detail
