// The conditional directives ~[ ~; ~]. The opening directive records the
// selector and the scan collects the clauses as views of the control text;
// the closing directive runs the chosen clause through a nested run.

#include "core/messages.hpp"
#include "interpreter/clause_choice.hpp"
#include "interpreter/handlers.hpp"
#include "runtime/number.hpp"

namespace tildefmt::handlers {

namespace {

// Runs a clause on the arguments not yet taken and counts what it used.
void run_on_remaining(Run& r, const TextSpan& clause) {
  ArgList rest(r.remaining_args(), r.remaining_count());
  r.advance_arg_pos(run_nested(r.m, clause, rest));
}

// The clause sees the selector as its only argument; what it uses of it
// does not move this run's position.
void run_on_selector(Run& r, const TextSpan& clause) {
  ArgList selector_only(list({r.cond_arg}), 1);
  run_nested(r.m, clause, selector_only);
}

ClauseChoice decide(const Run& r) {
  switch (r.cond_type) {
    case CondType::if_then: return if_choice(r.cond_arg);
    case CondType::if_else_then: return if_else_choice(r.cond_arg, r.clauses.size());
    case CondType::num_case: return number_choice(r.cond_arg, r.clauses.size(), r.default_marked);
    case CondType::none: break;
  }
  return {};
}

// Kept small: nested conditionals nest its frame once per level.
void choose(Run& r) {
  const ClauseChoice choice = decide(r);
  switch (choice.what) {
    case ClauseChoice::What::none: return;
    case ClauseChoice::What::not_an_index: r.positional_error(msg::not_positive_integer);
    case ClauseChoice::What::no_second_clause: r.positional_error(msg::no_second_clause);
    case ClauseChoice::What::run: break;
  }
  TextSpan chosen = choice.index < r.clauses.size() ? r.clauses[choice.index] : r.default_clause;
  if (r.cond_type == CondType::if_then) {
    run_on_selector(r, chosen);
  } else {
    run_on_remaining(r, chosen);
  }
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
  choose(r);
  return Next::text;
}

}  // namespace tildefmt::handlers
