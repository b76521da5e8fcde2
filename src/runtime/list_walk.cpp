/*
 * Measures a list with a visitor that never stops, so its ending decides.
 */
#include "runtime/list_walk.hpp"

namespace tildefmt {

std::size_t proper_list_length(const Value& list) {
  ListWalk walk = walk_list(&list, [](const Value&) { return false; });
  return walk.end == ListEnd::proper ? walk.length : SIZE_MAX;
}

}  // namespace tildefmt
