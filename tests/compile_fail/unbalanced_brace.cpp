// A closing brace without its opening one.
// expect: missing_open_brace_at_byte
// expect: (subscript value [^0-9]+6[^0-9]|element 6 of array)
#include "tildefmt/tildefmt.hpp"

int main() { return static_cast<int>(tildefmt::format("~a b~}", 1).size()); }
