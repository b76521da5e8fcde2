#pragma once

// Limits of the host layer, with the reason for each value. They live here
// so that the host needs nothing from the formatter above it.

#include <cstddef>

namespace tildefmt::limits {

// Bits of an exact integer, and of each side of an exact ratio. GMP aborts
// the process when an allocation fails, so it is never asked to build a
// number past this: text is measured before it is converted, a product is
// refused from the sizes of its factors, and every other result is checked
// before it becomes a Value. 2^3,321,928 is just under 10^1,000,000, so
// every exact integer prints in at most a million decimal digits (the same
// idea as CPython's limit on int/str conversion, set far higher because
// GMP converts in well under a second at this size). A number this large
// is 406 KiB; one operation on two of them needs at most twice that.
inline constexpr std::size_t k_max_integer_bits = 3'321'928;

// Decimal digits of the largest exact integer (see above).
inline constexpr std::size_t k_max_integer_digits = 1'000'000;

}  // namespace tildefmt::limits
