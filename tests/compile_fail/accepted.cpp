// Literals the formatter accepts compile, whatever the directives: the
// checks reject only what every run would reject.
#include <string>
#include <vector>

#include "tildefmt/tildefmt.hpp"

int main() {
  std::string s = tildefmt::format("~a has ~d item~:p~%", "box", 3);
  s += tildefmt::format("~{~a~^, ~}", std::vector{1, 2});
  s += tildefmt::format("~:[no~;yes~] ~10,'0d ~@(~a~)", true, 5, "x");
  s += tildefmt::format("~? ~a", "~a", std::vector{1}, 2);
  s += tildefmt::format("~[zero~;one~:;many~]", 3);
  s += tildefmt::format("plain text");
  s += tildefmt::format(tildefmt::runtime(s), 1, 2, 3);  // unchecked: marked as run-time text
  return static_cast<int>(s.size());
}
