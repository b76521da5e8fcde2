// "~:d" of an exact integer with thousands of digits.

#include <gmp.h>

#include "runtime/object.hpp"
#include "timed_format.hpp"

namespace tildefmt::bench {
namespace {

void tildefmt_row(benchmark::State& state) {
  auto digits = static_cast<std::size_t>(state.range(0));
  Runtime rt = quiet_runtime();
  std::vector<Value> args = format_args("~:d", {big_integer(digits)});
  // The expected text is derived from the digit string and not from the bignum, so an error in
  // building the number would show up as a difference.
  time_format(state, rt, args, group_thousands(big_integer_digits(digits)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// mpz_get_str alone: the decimal digits without grouping.
void mpz_get_str_row(benchmark::State& state) {
  auto digits = static_cast<std::size_t>(state.range(0));
  Value n = big_integer(digits);
  // Reading z needs a real Bignum, which big_integer builds only from 20 digits up; the registered
  // sizes start at 1000.
  const mpz_t& z = detail::as<detail::Bignum>(n)->z;
  time_peer(
      state,
      [&] {
        // mpz_sizeinbase may report one digit too many in base 10, and the extra two bytes leave
        // room for a sign and the terminating null.
        std::string out(mpz_sizeinbase(z, 10) + 2, '\0');
        mpz_get_str(out.data(), 10, z);
        // Cuts the string at the null that GMP wrote, dropping the unused tail.
        out.resize(std::char_traits<char>::length(out.c_str()));
        return out;
      },
      big_integer_digits(digits));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(guarded<tildefmt_row>)->Name("S7_big_integer/tildefmt")->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(guarded<mpz_get_str_row>)
    ->Name("S7_big_integer/limit_mpz_get_str")
    ->RangeMultiplier(10)
    ->Range(1000, 100000);

}  // namespace
}  // namespace tildefmt::bench
