#pragma once

#include <unordered_set>
#include <vector>

#include "runtime/object.hpp"

namespace tildefmt::testing {

// Empties every pair and vector reachable from `root`, so that data with
// cycles is freed once the test lets go of it.
inline void dismantle(const Value& root) {
  std::vector<Value> todo{root};
  std::unordered_set<const detail::Object*> seen;
  std::vector<Value> containers;
  while (!todo.empty()) {
    Value v = todo.back();
    todo.pop_back();
    if ((!v.is_pair() && !v.is_vector()) || !seen.insert(v.object()).second) continue;
    if (v.is_pair()) {
      todo.push_back(car(v));
      todo.push_back(cdr(v));
    } else {
      for (const Value& item : detail::as<detail::Vector>(v)->items) todo.push_back(item);
    }
    containers.push_back(v);
  }
  for (const Value& v : containers) {
    if (v.is_pair()) {
      set_car(v, Value::null());
      set_cdr(v, Value::null());
    } else {
      detail::as<detail::Vector>(v)->items.clear();
    }
  }
}

}  // namespace tildefmt::testing
