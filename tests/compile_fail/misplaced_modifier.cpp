// A parameter after a modifier.
// expect: misplaced_modifier_at_byte
// expect: (subscript value [^0-9]+6[^0-9]|element 6 of array)
#include "tildefmt/tildefmt.hpp"

int main() { return static_cast<int>(tildefmt::format("abc~:5d", 1).size()); }
