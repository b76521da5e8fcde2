#include "runtime/datum_labels.hpp"

#include <cstdint>
#include <vector>

#include "runtime/number.hpp"
#include "runtime/object.hpp"

namespace tildefmt::detail {

namespace {

bool is_container(const Value& v) { return v.is_pair() || v.is_vector(); }

// An object with one counted reference has one way in, so a walk can
// reach it only once and need not remember it. Immortal objects are not
// counted and may be shared.
bool may_be_shared(const Object* o) { return o->immortal || o->refcount > 1; }

// The child `index` of a container, or null past its last child.
const Value* child(const Object* o, std::size_t index) {
  if (o->kind == ObjectKind::pair) {
    const auto* p = static_cast<const Pair*>(o);
    return index == 0 ? &p->car : index == 1 ? &p->cdr : nullptr;
  }
  const auto& items = static_cast<const Vector*>(o)->items;
  return index < items.size() ? &items[index] : nullptr;
}

}  // namespace

bool DatumLabels::append_label(std::string& out, const Value& v) {
  std::size_t& n = numbers_.at(v.object());
  bool first = n == k_unnumbered;
  if (first) n = next_++;
  out += '#';
  append_fixnum_text(out, static_cast<std::int64_t>(n));
  out += first ? '=' : '#';
  return first;
}

DatumLabels find_datum_labels(const Value& root) {
  DatumLabels labels;
  if (!is_container(root)) return labels;
  // Depth-first, in printing order. A container met again while it is
  // still on the path is the target of a back edge; every cycle holds one,
  // so labelling those targets cuts every cycle. Only shared objects are
  // entered in the table, so data built fresh (the usual case) is walked
  // without hashing.
  enum class State : std::uint8_t { on_path, done };
  std::unordered_map<const Object*, State> state;
  struct Step {
    const Object* object;
    std::size_t next;
  };
  std::vector<Step> path;
  auto enter = [&](const Value& v) {
    if (!is_container(v)) return;
    // The root stays on the path to the end, so meeting it again always
    // closes a cycle. Its count says nothing: the one reference the caller
    // passed may be a slot inside the datum itself.
    if (v.object() == root.object()) {
      labels.mark(v);
      return;
    }
    if (!may_be_shared(v.object())) {
      path.push_back({v.object(), 0});
      return;
    }
    auto [it, inserted] = state.try_emplace(v.object(), State::on_path);
    if (inserted) {
      path.push_back({v.object(), 0});
    } else if (it->second == State::on_path) {
      labels.mark(v);
    }
  };
  path.push_back({root.object(), 0});
  while (!path.empty()) {
    Step& step = path.back();
    const Value* c = child(step.object, step.next);
    if (c == nullptr) {
      if (auto it = state.find(step.object); it != state.end()) it->second = State::done;
      path.pop_back();
      continue;
    }
    ++step.next;
    enter(*c);
  }
  return labels;
}

}  // namespace tildefmt::detail
