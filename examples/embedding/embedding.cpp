// A complete program that embeds tildefmt: formatting with a Runtime, a
// custom type, a rebound hook, port destinations and structured errors.

#include <iostream>
#include <vector>

#include "tildefmt/tildefmt.hpp"

int main() {
  using namespace tildefmt;
  Runtime rt;

  // (format #f "~a item~:p~%" 3)
  std::cout << rt.format("~a item~:p~%", {integer(3)});

  // Arguments are Scheme values; lists drive iteration.
  Value names = list({make_string("ann"), make_string("bob"), make_string("cy")});
  std::cout << rt.format("~{~:(~a~)~^, ~}.~%", {names});

  // A padded table row.
  std::cout << rt.format("~10a|~8:d|~5,'0x~%", {make_string("name"), integer(1234567), integer(255)});

  // A custom type: render symbols in angle brackets.
  Value is_symbol =
      procedure("symbol?", [](std::span<const Value> a) { return Value::boolean(a[0].is_symbol()); });
  Value render = procedure(
      "render-symbol", [](std::span<const Value> a) { return make_string("<" + string_utf8(a[0]) + ">"); });
  rt.set("format:custom-types", list({cons(is_symbol, render)}));
  std::cout << rt.format("~a and ~s~%", {symbol("alpha"), list({symbol("beta"), integer(2)})});
  rt.set("format:custom-types", Value::null());

  // Output to a port: the text arrives in one piece when the call succeeds.
  Value port = open_output_string();
  rt.call("format", {port, make_string("to a port: ~s"), make_string("quoted")});
  std::cout << get_output_string(port) << '\n';

  // Errors: the diagnostic goes to the current error port, the exception
  // carries the details.
  rt.set_current_error_port(open_output_string());
  try {
    rt.format("~a ~q", {integer(1)});
  } catch (const Error& e) {
    std::cout << "error: " << e.what() << '\n';
    if (e.format_message()) std::cout << "message: " << *e.format_message() << '\n';
    if (e.position()) std::cout << "position: " << *e.position() << '\n';
  }
  return 0;
}
