// A literal with a directive the formatter does not know: the error names
// the problem and the byte offset of the marker, and shows the literal.
// expect: unknown_control_character_at_byte
// expect: (subscript value [^0-9]+5[^0-9]|element 5 of array)
// expect: ~a ~q
#include "tildefmt/tildefmt.hpp"

int main() { return static_cast<int>(tildefmt::format("~a ~q", 1).size()); }
