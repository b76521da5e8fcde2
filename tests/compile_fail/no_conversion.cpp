// An argument of a type with no conversion: the error names the type.
// expect: no conversion from this C\+\+ type
// expect: Opaque
#include "tildefmt/tildefmt.hpp"

struct Opaque {};

int main() { return static_cast<int>(tildefmt::format("~a", Opaque{}).size()); }
