// More arguments than the literal takes.
// expect: superfluous_arguments_the_string_takes_one_less_than
// expect: (subscript value [^0-9]+2[^0-9]|element 2 of array)
#include "tildefmt/tildefmt.hpp"

int main() { return static_cast<int>(tildefmt::format("~a items~%", 1, 2).size()); }
