// Fewer arguments than the literal takes, through a Runtime member.
// expect: missing_arguments_the_string_takes_one_less_than
// expect: (subscript value [^0-9]+3[^0-9]|element 3 of array)
#include "tildefmt/tildefmt.hpp"

int main() {
  tildefmt::Runtime rt;
  return static_cast<int>(rt.format("~a and ~a", 1).size());
}
