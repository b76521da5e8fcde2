// The conditional directives ~[ ~; ~]. The opening directive records the
// selector and the scan collects the clauses as views of the control text;
// the closing directive runs the chosen clause through a nested run.

#include <optional>

#include "core/messages.hpp"
#include "interpreter/handlers.hpp"
#include "runtime/number.hpp"

namespace tildefmt::handlers {

namespace {

// The index that a number choice's selector names, if it is below `count`.
// An inexact integer such as 2.0 names the clause of its exact value.
std::optional<std::size_t> clause_index(const Value& selector, std::size_t count) {
  if (compare_numbers(selector, integer(static_cast<std::int64_t>(count))) >= 0) return std::nullopt;
  if (selector.is_fixnum()) return static_cast<std::size_t>(selector.fixnum_value());
  return static_cast<std::size_t>(detail::as<detail::Flonum>(selector)->d);
}

// Runs a clause on the arguments not yet taken and counts what it used.
void run_on_remaining(Run& r, const TextSpan& clause) {
  ArgList rest(r.remaining_args(), r.remaining_count());
  r.advance_arg_pos(run_nested(r.m, clause, rest));
}

void choose_number(Run& r) {
  const Value& selector = r.cond_arg;
  if (!is_integer(selector) || is_negative(selector)) r.positional_error(msg::not_positive_integer);
  if (auto i = clause_index(selector, r.clauses.size())) {
    TextSpan chosen = r.clauses[*i];
    run_on_remaining(r, chosen);
  } else if (r.default_marked) {
    TextSpan chosen = r.default_clause;
    run_on_remaining(r, chosen);
  }
}

void choose_if_else(Run& r) {
  std::size_t i = r.cond_arg.is_false() ? 0 : 1;
  // The default of a `~:;` is not a second clause: a true selector with
  // only one clause is a malformed control string, not an empty choice.
  if (i >= r.clauses.size()) r.positional_error(msg::no_second_clause);
  TextSpan chosen = r.clauses[i];
  run_on_remaining(r, chosen);
}

void choose_if(Run& r) {
  if (r.cond_arg.is_false()) return;
  // The clause sees the selector as its only argument; what it uses of it
  // does not move this run's position.
  ArgList selector_only(list({r.cond_arg}), 1);
  TextSpan chosen = r.clauses.front();
  run_nested(r.m, chosen, selector_only);
}

}  // namespace

Next open_bracket(Run& r) {
  if (++r.cond_depth > 1) return Next::text;
  r.clause_start = r.pos;
  r.default_marked = false;
  r.clauses.clear();
  switch (r.modifier) {
    case Modifier::at: r.cond_type = CondType::if_then; break;
    case Modifier::colon: r.cond_type = CondType::if_else_then; break;
    case Modifier::none: r.cond_type = CondType::num_case; break;
    case Modifier::colon_at: r.positional_error(msg::illegal_bracket_modifier);
  }
  r.cond_arg = r.count_param() ? r.params[0] : r.next_arg();
  return Next::text;
}

Next semicolon(Run& r) {
  if (r.cond_depth == 0) r.positional_error(msg::semicolon_outside);
  if (!r.params.empty()) r.positional_error(msg::semicolon_parameter);
  if (r.cond_depth > 1) return Next::text;
  // With no parameters the separator is exactly "~;" or "~:;".
  std::size_t end = 0;
  switch (r.modifier) {
    case Modifier::colon:
      r.default_marked = true;
      end = r.pos - 3;
      break;
    case Modifier::none: end = r.pos - 2; break;
    case Modifier::at:
    case Modifier::colon_at: r.positional_error(msg::illegal_semicolon_modifier);
  }
  r.clauses.push_back(r.slice(r.clause_start, end));
  r.clause_start = r.pos;
  return Next::text;
}

Next close_bracket(Run& r) {
  if (r.cond_depth == 0) r.positional_error(msg::missing_open_bracket);
  --r.cond_depth;
  if (r.modifier != Modifier::none) r.positional_error(msg::bracket_close_modifier);
  if (!r.params.empty()) r.positional_error(msg::bracket_close_parameter);
  if (r.cond_depth != 0) return Next::text;
  TextSpan last = r.slice(r.clause_start, r.pos - 2);
  if (r.default_marked) {
    r.default_clause = last;
  } else {
    r.clauses.push_back(last);
  }
  switch (r.cond_type) {
    case CondType::if_then: choose_if(r); break;
    case CondType::if_else_then: choose_if_else(r); break;
    case CondType::num_case: choose_number(r); break;
    case CondType::none: break;
  }
  return Next::text;
}

}  // namespace tildefmt::handlers
