// The per-thread Runtime behind the free variadic calls, and stream output
// of Values.

#include <ostream>

#include "tildefmt/format.hpp"

namespace tildefmt {

Runtime& default_runtime() {
  thread_local Runtime runtime;
  return runtime;
}

std::ostream& operator<<(std::ostream& out, const Value& v) { return out << display_string(v); }

}  // namespace tildefmt
