// Indirection (~? ~K) runs a control string taken from the arguments;
// case conversion (~( ~)) sets and clears the filter that the output
// primitives apply to every piece of output.

#include "core/messages.hpp"
#include "interpreter/handlers.hpp"

namespace tildefmt::handlers {

Next indirection(Run& r) {
  if (r.modifier == Modifier::colon || r.modifier == Modifier::colon_at) {
    r.positional_error(msg::illegal_indirection_modifier);
  }
  Value control = r.next_arg();
  if (r.modifier == Modifier::at) {
    ArgList rest(r.remaining_args(), r.remaining_count());
    r.advance_arg_pos(run_nested(r.m, control, rest));
    return Next::text;
  }
  Value arg_list = r.next_arg();
  // The built-in interpreter measures the list (a string control first, as
  // it would itself); a program's own `format:format-work` gets the value
  // as given, so only the head of this ArgList is read then.
  bool measured = r.m.holds_builtin(Global::format_work) && control.is_string();
  ArgList args = measured ? ArgList::of(arg_list) : ArgList(arg_list, 0);
  // The count is not used: the directive takes exactly its two arguments.
  run_nested(r.m, control, args);
  return Next::text;
}

Next open_paren(Run& r) {
  Global conversion = Global::string_downcase;
  switch (r.modifier) {
    case Modifier::none: conversion = Global::string_downcase; break;
    case Modifier::colon: conversion = Global::string_capitalize; break;
    case Modifier::at: conversion = Global::string_capitalize_first; break;
    case Modifier::colon_at: conversion = Global::string_upcase; break;
  }
  r.m.set_global(Global::case_conversion, r.m.global(conversion));
  return Next::text;
}

Next close_paren(Run& r) {
  if (r.m.global(Global::case_conversion).is_false()) r.positional_error(msg::missing_open_paren);
  r.m.set_global(Global::case_conversion, Value::boolean(false));
  return Next::text;
}

}  // namespace tildefmt::handlers
