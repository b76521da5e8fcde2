#include "runtime/back_edges.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt {

void break_cycles(const Value& v) {
  // Holding the root keeps it alive while a slot inside the datum that
  // refers to it is cut, even when that slot was the caller's `v`.
  Value root = v;
  detail::for_each_back_edge(root, [](Value& slot) { slot = Value::null(); });
}

}  // namespace tildefmt
