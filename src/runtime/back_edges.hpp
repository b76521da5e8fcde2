#pragma once

// The one walk that finds where a datum's cycles close, shared by the
// printers' datum labels and by break_cycles.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/object.hpp"

namespace tildefmt::detail {

inline bool is_container(const Value& v) noexcept { return v.is_pair() || v.is_vector(); }

// An object with one counted reference has one way in: a walk that does
// not revisit its parents meets it once, so it need not be remembered.
inline bool has_one_way_in(const Object* o) noexcept { return !o->immortal && o->refcount == 1; }

// Depth-first from `root`, car before cdr and vector items in order. A
// container met again while it is still on the path is the target of a
// back edge; every cycle holds one, so those edges are exactly what cuts
// every cycle. `on_back_edge` gets the slot holding each such reference
// and may overwrite it (the target stays alive: it is on the path).
//
// An object with one counted reference has one way in, so the walk can
// reach it only once and need not remember it: only shared objects are
// entered in the table, and data built fresh (the usual case) is walked
// without hashing.
template <typename OnBackEdge>
void for_each_back_edge(const Value& root, OnBackEdge&& on_back_edge) {
  if (!is_container(root)) return;
  enum class State : std::uint8_t { on_path, done };
  std::unordered_map<const Object*, State> state;
  struct Step {
    Object* object;
    std::size_t next;
  };
  auto child = [](Object* o, std::size_t index) -> Value* {
    if (o->kind == ObjectKind::pair) {
      auto* p = static_cast<Pair*>(o);
      return index == 0 ? &p->car : index == 1 ? &p->cdr : nullptr;
    }
    auto& items = static_cast<Vector*>(o)->items;
    return index < items.size() ? &items[index] : nullptr;
  };
  std::vector<Step> path;
  path.push_back({root.object(), 0});
  while (!path.empty()) {
    Step& step = path.back();
    Value* slot = child(step.object, step.next);
    if (slot == nullptr) {
      if (auto it = state.find(step.object); it != state.end()) it->second = State::done;
      path.pop_back();
      continue;
    }
    ++step.next;
    if (!is_container(*slot)) continue;
    Object* o = slot->object();
    // The root stays on the path to the end, so meeting it again always
    // closes a cycle. Its count says nothing: the one reference the caller
    // passed may be a slot inside the datum itself.
    if (o == root.object()) {
      on_back_edge(*slot);
    } else if (has_one_way_in(o)) {
      path.push_back({o, 0});
    } else if (auto [it, inserted] = state.try_emplace(o, State::on_path); inserted) {
      path.push_back({o, 0});
    } else if (it->second == State::on_path) {
      on_back_edge(*slot);
    }
  }
}

}  // namespace tildefmt::detail
