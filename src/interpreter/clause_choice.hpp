#pragma once

// Which clause a conditional runs, decided once for both of its writers:
// the interpreter's `~]` (conditional.cpp) and the plan writer. Each maps
// the refusals to its own reaction: the interpreter reports them, the plan
// leaves the call to the interpreter.

#include <cstddef>
#include <cstdint>

#include "runtime/object.hpp"

namespace tildefmt {

struct ClauseChoice {
  enum class What : unsigned char {
    run,              // run clause `index` (the default is index `clauses`)
    none,             // run nothing
    not_an_index,     // ~[ on a selector that is no integer >= 0
    no_second_clause  // ~:[ on a true selector with one clause
  };
  What what = What::none;
  std::size_t index = 0;
};

namespace detail {
// The index a number selector names when it is no fixnum: an inexact
// integer such as 2.0 names the clause of its exact value.
ClauseChoice number_choice_slow(const Value& selector, std::size_t clauses, bool has_default);
}  // namespace detail

// ~[ ... ~]: the clause the selector names among `clauses` (those before
// the default), else the default when `has_default` (a clause follows
// ~:;), else none.
[[gnu::always_inline]] inline ClauseChoice number_choice(const Value& selector, std::size_t clauses,
                                                         bool has_default) {
  if (!selector.is_fixnum()) return detail::number_choice_slow(selector, clauses, has_default);
  if (selector.fixnum_value() < 0) return {ClauseChoice::What::not_an_index};
  auto index = static_cast<std::uint64_t>(selector.fixnum_value());
  if (index < clauses) return {ClauseChoice::What::run, static_cast<std::size_t>(index)};
  if (has_default) return {ClauseChoice::What::run, clauses};
  return {};
}

// ~:[ false ~; true ~]. The default of a `~:;` is no second clause: a
// true selector with only one clause is a malformed control string.
inline ClauseChoice if_else_choice(const Value& selector, std::size_t clauses) {
  std::size_t index = selector.is_false() ? 0 : 1;
  if (index >= clauses) return {ClauseChoice::What::no_second_clause};
  return {ClauseChoice::What::run, index};
}

// ~@[ ~]: the one clause when the selector is true, and then the clause
// sees the selector as its only argument.
inline ClauseChoice if_choice(const Value& selector) {
  if (selector.is_false()) return {};
  return {ClauseChoice::What::run, 0};
}

}  // namespace tildefmt
