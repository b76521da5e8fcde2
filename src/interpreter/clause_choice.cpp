/*
 * Picks the clause for a number selector that the inline fixnum path passes on.
 */
#include "interpreter/clause_choice.hpp"

#include "runtime/number.hpp"

namespace tildefmt::detail {

ClauseChoice number_choice_slow(const Value& selector, std::size_t clauses, bool has_default) {
  if (!is_integer(selector) || is_negative(selector)) return {ClauseChoice::What::not_an_index};
  // Comparing before the cast keeps the index in range: with 3 clauses, 2.0 gives index 2 and 3.0
  // falls through.
  if (compare_numbers(selector, integer(static_cast<std::int64_t>(clauses))) < 0) {
    auto index = selector.is_fixnum() ? static_cast<std::size_t>(selector.fixnum_value())
                                      : static_cast<std::size_t>(as<Flonum>(selector)->d);
    return {ClauseChoice::What::run, index};
  }
  if (has_default) return {ClauseChoice::What::run, clauses};
  return {};
}

}  // namespace tildefmt::detail
