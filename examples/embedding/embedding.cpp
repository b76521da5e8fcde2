// A complete program that embeds tildefmt: C++ values formatted with the
// variadic calls, a Runtime of its own with a custom type, port
// destinations and structured errors.

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tildefmt/tildefmt.hpp"

int main() {
  // (format #f "~a item~:p~%" 3), on this thread's default runtime.
  std::cout << tildefmt::format("~a item~:p~%", 3);

  // C++ containers are lists; they drive iteration.
  std::vector<std::string> names{"ann", "bob", "cy"};
  tildefmt::print(std::cout, "~{~:(~a~)~^, ~}.~%", names);

  // A padded table row, appended to a string.
  std::string row;
  tildefmt::format_to(row, "~10a|~8:d|~5,'0x~%", "name", 1234567, 255);
  std::cout << row;

  // A map is an association list; pairs and tuples are lists.
  std::map<std::string, int> stock{{"apples", 3}, {"pears", 0}};
  std::vector<std::pair<std::string, int>> rows(stock.begin(), stock.end());
  std::cout << tildefmt::format("~s~:{ ~a=~a~}~%", stock, rows);

  // A Runtime of its own: render symbols in angle brackets.
  using namespace tildefmt;
  Runtime rt;
  Value is_symbol =
      procedure("symbol?", [](std::span<const Value> a) { return Value::boolean(a[0].is_symbol()); });
  Value render = procedure(
      "render-symbol", [](std::span<const Value> a) { return make_string("<" + string_utf8(a[0]) + ">"); });
  rt.set("format:custom-types", list({cons(is_symbol, render)}));
  std::cout << rt.format("~a and ~s~%", symbol("alpha"), list({symbol("beta"), integer(2)}));

  // Output to a port, through the Scheme-level call: the text arrives in one
  // piece when the call succeeds.
  Value port = open_output_string();
  rt.call("format", {port, make_string("to a port: ~s"), make_string("quoted")});
  std::cout << get_output_string(port) << '\n';

  // Errors: the exception carries the formatter's message; nothing is
  // written to standard error unless asked for.
  try {
    tildefmt::format(tildefmt::runtime("~a ~q"), 1);
  } catch (const std::exception& e) {
    std::cout << "error: " << e.what() << '\n';
    if (const auto* fe = dynamic_cast<const tildefmt::Error*>(&e); fe != nullptr && fe->position()) {
      std::cout << "position: " << *fe->position() << '\n';
    }
  }
  return 0;
}
