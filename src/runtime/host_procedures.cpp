// The host's global procedures that every Runtime starts with: output and
// ports, errors, `apply`, equivalence, type predicates and arithmetic. The
// procedures on data live in host_data.cpp; all are listed in the table at
// the end.

#include <string>
#include <vector>

#include "runtime/host_support.hpp"
#include "runtime/list_walk.hpp"
#include "runtime/number.hpp"
#include "runtime/port.hpp"
#include "runtime/utf8.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/port.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt::host {

namespace {

// The optional port argument at `i`, defaulting to the current output port.
const Value& port_at(HostEnv& m, Args a, std::size_t i) {
  // The position varies because newline and force-output have no datum before the port, while the
  // others take it second. The argument is handed on as given; this does not test that it is a
  // port.
  return a.size() > i ? a[i] : m.current_output_port();
}

Value display(HostEnv& m, Args a) {
  tildefmt::display(a[0], port_at(m, a, 1));
  return Value::unspecified();
}

Value write(HostEnv& m, Args a) {
  tildefmt::write(a[0], port_at(m, a, 1));
  return Value::unspecified();
}

Value newline(HostEnv& m, Args a) {
  detail::output_port(port_at(m, a, 0), "newline").write("\n");
  return Value::unspecified();
}

Value write_char(HostEnv& m, Args a) {
  std::string text;
  // The character is encoded as UTF-8 first, since the port is written text and not single
  // characters; one character may become several bytes.
  utf8_append(text, char_arg("write-char", a[0]));
  detail::output_port(port_at(m, a, 1), "write-char").write(text);
  return Value::unspecified();
}

Value write_string(HostEnv& m, Args a) {
  const detail::String& s = string_arg("write-string", a[0]);
  detail::write_string_object(detail::output_port(port_at(m, a, 1), "write-string"), s);
  return Value::unspecified();
}

Value pretty_print(HostEnv& m, Args a) {
  detail::PortImpl& port = detail::output_port(port_at(m, a, 1), "pretty-print");
  port.write(pretty_string(a[0]));
  return Value::unspecified();
}

Value force_output(HostEnv& m, Args a) {
  tildefmt::force_output(port_at(m, a, 0));
  return Value::unspecified();
}

// The message is the display text of the first argument, then the write
// text of each further one: (error "bad value:" "x" 3) -> bad value: "x" 3
Value error(HostEnv&, Args a) {
  std::string message = display_string(a[0]);
  // Starts at 1 because the first argument is already in the message. Each further one brings its
  // own leading space, so a lone argument leaves no trailing space.
  for (std::size_t i = 1; i < a.size(); ++i) {
    message += ' ';
    message += tildefmt::write_string(a[i]);
  }
  throw Error(message);
}

Value apply(HostEnv& m, Args a) {
  // Collects the arguments between the procedure and the final list. For (apply + 1 2 '(3 4)) this
  // range holds 1 and 2, and the loop below adds 3 and 4. With the procedure alone nothing may be
  // taken off the end: the range would then finish before it starts, instead of being empty.
  std::vector<Value> args(a.begin() + 1, a.end() - (a.size() > 1 ? 1 : 0));
  if (a.size() > 1) {
    // The check has to precede the walk. The loop stops at the first non-pair, so by itself it
    // would silently drop an improper tail such as the 3 in (1 2 . 3).
    list_arg("apply", a.back());
    for (Value p = a.back(); p.is_pair(); p = tildefmt::cdr(p)) args.push_back(tildefmt::car(p));
  }
  // Going back through the environment gives the target the usual arity and depth checks. The
  // target is counted on top of this procedure's own application, so each nested apply uses two
  // levels of the bound.
  return m.apply(a[0], args);
}

// The qualification is required: a call without arguments gives argument-dependent lookup nothing
// to work with, so the bare name would find this function instead.
Value open_output_string(HostEnv&, Args) { return tildefmt::open_output_string(); }

Value get_output_string(HostEnv&, Args a) { return tildefmt::make_string(tildefmt::get_output_string(a[0])); }

Value open_input_string(HostEnv&, Args a) {
  return tildefmt::open_input_string(string_arg("open-input-string", a[0]).to_utf8());
}

// Returned as a Value of its own, so a caller that saved the port still holds it after the current
// port is replaced.
Value current_output_port(HostEnv& m, Args) { return m.current_output_port(); }
Value current_error_port(HostEnv& m, Args) { return m.current_error_port(); }

Value is_eq(HostEnv&, Args a) { return Value::boolean(eq(a[0], a[1])); }
Value is_eqv(HostEnv&, Args a) { return Value::boolean(eqv(a[0], a[1])); }
Value is_equal(HostEnv&, Args a) { return Value::boolean(equal(a[0], a[1])); }
Value is_not(HostEnv&, Args a) { return Value::boolean(a[0].is_false()); }

// The test is a template argument, not a runtime one, so each instance is a plain function with
// the same signature as the other procedures and can stand in the table.
template <bool (*Test)(const Value&)>
Value predicate(HostEnv&, Args a) {
  return Value::boolean(Test(a[0]));
}

bool boolean_p(const Value& v) { return v.is_boolean(); }
bool null_p(const Value& v) { return v.is_null(); }
bool pair_p(const Value& v) { return v.is_pair(); }
// SIZE_MAX is the answer for something that is not a proper list, so the comparison must be with
// it and not with 0, which is the length of the empty list.
bool list_p(const Value& v) { return proper_list_length(v) != SIZE_MAX; }
bool vector_p(const Value& v) { return v.is_vector(); }
bool string_p(const Value& v) { return v.is_string(); }
bool char_p(const Value& v) { return v.is_char(); }
bool symbol_p(const Value& v) { return v.is_symbol(); }
bool number_p(const Value& v) { return v.is_number(); }
bool procedure_p(const Value& v) { return v.is_procedure(); }
bool eof_p(const Value& v) { return v.is_eof(); }

Value exact_p(HostEnv&, Args a) { return Value::boolean(is_exact(a[0])); }

Value inexact_p(HostEnv&, Args a) {
  // Checked first because the answer is a negation: a plain false for a non-number would otherwise
  // come out as true.
  if (!a[0].is_number()) type_error("inexact?", "number");
  return Value::boolean(!is_exact(a[0]));
}

Value plus(HostEnv&, Args a) {
  // Zero is the result for no arguments and leaves the first one unchanged: (+ 1 2 3) runs through
  // 0, 1, 3 and 6.
  Value sum = Value::fixnum(0);
  for (const Value& v : a) sum = add(sum, v);
  return sum;
}

Value times(HostEnv&, Args a) {
  // One is the result for no arguments; starting from 0 would make each product 0.
  Value product = Value::fixnum(1);
  for (const Value& v : a) product = multiply(product, v);
  return product;
}

Value minus(HostEnv&, Args a) {
  // A single argument is negated, not returned: (- 5) is -5, while (- 10 3 2) goes from 10 to 7 to
  // 5. The table requires at least one argument, so a[0] exists.
  if (a.size() == 1) return negate(a[0]);
  Value difference = a[0];
  for (std::size_t i = 1; i < a.size(); ++i) difference = subtract(difference, a[i]);
  return difference;
}

// A chain of comparisons. Every argument must be a number, and any NaN
// makes the answer false.
template <bool (*Holds)(const Value&, const Value&)>
Value comparison(const char* who, Args a) {
  bool any_nan = false;
  // All arguments are examined before the first comparison, so (< 2 1 'x) is a type error and not
  // an early false.
  for (const Value& v : a) {
    if (!v.is_number()) type_error(who, "number");
    any_nan = any_nan || is_nan(v);
  }
  // Waits until the loop has ended, so a non-number after a NaN is still reported. It also covers
  // a lone NaN, for which the loop below compares nothing and would answer true.
  if (any_nan) return Value::boolean(false);
  // Comparing neighbours is enough because the relations are transitive: (< 1 3 2) passes 1 and 3,
  // then fails on 3 and 2. A single number has no neighbour and gives true.
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (!Holds(a[i - 1], a[i])) return Value::boolean(false);
  }
  return Value::boolean(true);
}

bool holds_equal(const Value& x, const Value& y) { return numbers_equal(x, y); }
// The ordering tests read the sign of a three-way result, which has no value for unordered
// operands. They depend on comparison having answered for NaN beforehand.
bool holds_less(const Value& x, const Value& y) { return compare_numbers(x, y) < 0; }
bool holds_greater(const Value& x, const Value& y) { return compare_numbers(x, y) > 0; }
bool holds_less_equal(const Value& x, const Value& y) { return compare_numbers(x, y) <= 0; }
bool holds_greater_equal(const Value& x, const Value& y) { return compare_numbers(x, y) >= 0; }

Value num_eq(HostEnv&, Args a) { return comparison<holds_equal>("=", a); }
Value num_lt(HostEnv&, Args a) { return comparison<holds_less>("<", a); }
Value num_gt(HostEnv&, Args a) { return comparison<holds_greater>(">", a); }
Value num_le(HostEnv&, Args a) { return comparison<holds_less_equal>("<=", a); }
Value num_ge(HostEnv&, Args a) { return comparison<holds_greater_equal>(">=", a); }

Value absolute_value(HostEnv&, Args a) { return absolute(a[0]); }
Value zero_p(HostEnv&, Args a) { return Value::boolean(is_zero(a[0])); }
Value negative_p(HostEnv&, Args a) { return Value::boolean(is_negative(a[0])); }

Value positive_p(HostEnv&, Args a) {
  if (!a[0].is_number()) type_error("positive?", "number");
  // NaN is ruled out before the comparison for the same reason: it is neither above nor below
  // zero, so the answer is false.
  return Value::boolean(!is_nan(a[0]) && compare_numbers(a[0], Value::fixnum(0)) > 0);
}

Value exact(HostEnv&, Args a) { return to_exact(a[0]); }
Value inexact(HostEnv&, Args a) { return to_inexact(a[0]); }

Value number_to_string(HostEnv&, Args a) {
  // A given radix is passed on as a Value without being checked here, unlike in string_to_number
  // below.
  return a.size() > 1 ? tildefmt::number_to_string(a[0], a[1]) : tildefmt::number_to_string(a[0], 10);
}

Value string_to_number(HostEnv&, Args a) {
  const detail::String& s = string_arg("string->number", a[0]);
  int radix = 10;
  if (a.size() > 1) {
    // The type test must come first, as fixnum_value is meant for fixnums only. The range test
    // then makes the narrowing to int below lossless: 2 and 36 pass, 1 and 37 are refused.
    if (!a[1].is_fixnum() || a[1].fixnum_value() < 2 || a[1].fixnum_value() > 36) {
      throw Error("string->number: radix must be an exact integer from 2 to 36");
    }
    radix = static_cast<int>(a[1].fixnum_value());
  }
  return tildefmt::string_to_number(s.to_utf8(), radix);
}

}  // namespace

// Inside this namespace the names below are the host's own procedures,
// not the C++ API's (display).
const std::vector<BuiltinEntry>& procedure_table() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The two numbers are the fewest and most arguments, with a negative maximum meaning no
  // upper limit. HostEnv tests them before each built-in call, and the procedures index their
  // arguments relying on that, so a minimum must not be lower than what its function reads
  // unconditionally. Binding goes through set, so a repeated name would replace the earlier entry.
  static const std::vector<BuiltinEntry> table = {
      // Output and ports
      {"display", display, 1, 2},
      {"write", write, 1, 2},
      {"newline", newline, 0, 1},
      {"write-char", write_char, 1, 2},
      {"write-string", write_string, 1, 2},
      {"pretty-print", pretty_print, 1, 2},
      {"force-output", force_output, 0, 1},
      {"open-output-string", open_output_string, 0, 0},
      {"get-output-string", get_output_string, 1, 1},
      {"open-input-string", open_input_string, 1, 1},
      {"current-output-port", current_output_port, 0, 0},
      {"current-error-port", current_error_port, 0, 0},
      // Control
      {"error", error, 1, -1},
      {"apply", apply, 1, -1},
      // Equivalence and types
      {"eq?", is_eq, 2, 2},
      {"eqv?", is_eqv, 2, 2},
      {"equal?", is_equal, 2, 2},
      {"not", is_not, 1, 1},
      {"boolean?", predicate<boolean_p>, 1, 1},
      {"null?", predicate<null_p>, 1, 1},
      {"pair?", predicate<pair_p>, 1, 1},
      {"list?", predicate<list_p>, 1, 1},
      {"vector?", predicate<vector_p>, 1, 1},
      {"string?", predicate<string_p>, 1, 1},
      {"char?", predicate<char_p>, 1, 1},
      {"symbol?", predicate<symbol_p>, 1, 1},
      {"number?", predicate<number_p>, 1, 1},
      {"integer?", predicate<is_integer>, 1, 1},
      {"exact-integer?", predicate<is_exact_integer>, 1, 1},
      {"exact?", exact_p, 1, 1},
      {"inexact?", inexact_p, 1, 1},
      {"procedure?", predicate<procedure_p>, 1, 1},
      {"input-port?", predicate<is_input_port>, 1, 1},
      {"output-port?", predicate<is_output_port>, 1, 1},
      {"eof-object?", predicate<eof_p>, 1, 1},
      // Numbers
      {"+", plus, 0, -1},
      {"*", times, 0, -1},
      {"-", minus, 1, -1},
      {"=", num_eq, 1, -1},
      {"<", num_lt, 1, -1},
      {">", num_gt, 1, -1},
      {"<=", num_le, 1, -1},
      {">=", num_ge, 1, -1},
      {"abs", absolute_value, 1, 1},
      {"zero?", zero_p, 1, 1},
      {"negative?", negative_p, 1, 1},
      {"positive?", positive_p, 1, 1},
      {"exact", exact, 1, 1},
      {"inexact", inexact, 1, 1},
      {"inexact->exact", exact, 1, 1},
      {"exact->inexact", inexact, 1, 1},
      {"number->string", number_to_string, 1, 2},
      {"string->number", string_to_number, 1, 2},
      // Strings, characters and symbols
      {"string-copy", string_copy, 1, 3},
      {"string-append", string_append, 0, -1},
      {"substring", substring, 3, 3},
      {"string-length", string_length, 1, 1},
      {"string-ref", string_ref, 2, 2},
      {"string-set!", string_set, 3, 3},
      {"make-string", make_string, 1, 2},
      {"string", string, 0, -1},
      {"string=?", string_equal, 1, -1},
      {"string->list", string_to_list, 1, 1},
      {"list->string", list_to_string, 1, 1},
      {"symbol->string", symbol_to_string, 1, 1},
      {"string->symbol", string_to_symbol, 1, 1},
      {"char->integer", char_to_integer, 1, 1},
      {"integer->char", integer_to_char, 1, 1},
      {"char-upcase", char_upcase, 1, 1},
      {"char-downcase", char_downcase, 1, 1},
      {"char-alphabetic?", char_alphabetic, 1, 1},
      {"char-numeric?", char_numeric, 1, 1},
      {"char-whitespace?", char_whitespace, 1, 1},
      {"char=?", char_equal, 1, -1},
      // Lists and vectors
      {"list", list, 0, -1},
      {"cons", cons, 2, 2},
      {"car", car, 1, 1},
      {"cdr", cdr, 1, 1},
      {"set-car!", set_car, 2, 2},
      {"set-cdr!", set_cdr, 2, 2},
      {"length", length, 1, 1},
      {"list-tail", list_tail, 2, 2},
      {"list-ref", list_ref, 2, 2},
      {"append", append, 0, -1},
      {"reverse", reverse, 1, 1},
      {"memq", memq, 2, 2},
      {"memv", memv, 2, 2},
      {"member", member, 2, 2},
      {"assq", assq, 2, 2},
      {"assv", assv, 2, 2},
      {"assoc", assoc, 2, 2},
      {"vector", vector, 0, -1},
      {"make-vector", make_vector, 1, 2},
      {"vector-ref", vector_ref, 2, 2},
      {"vector-set!", vector_set, 3, 3},
      {"vector-length", vector_length, 1, 1},
      {"vector->list", vector_to_list, 1, 3},
      {"list->vector", list_to_vector, 1, 1},
  };
  return table;
}

}  // namespace tildefmt::host
