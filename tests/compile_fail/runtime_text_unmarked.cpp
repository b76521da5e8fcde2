// A control string known only at run time must be marked with
// tildefmt::runtime.
// expect: basic_format_string
// expect: (not a constant expression|constant expression)
#include <string>

#include "tildefmt/tildefmt.hpp"

int main(int argc, char**) {
  std::string control(static_cast<std::size_t>(argc), 'x');
  return static_cast<int>(tildefmt::format(control, 1).size());
}
