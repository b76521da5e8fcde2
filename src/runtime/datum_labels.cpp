#include "runtime/datum_labels.hpp"

#include <cstdint>
#include <vector>

#include "runtime/number.hpp"
#include "runtime/object.hpp"

namespace tildefmt::detail {

namespace {

bool is_container(const Value& v) { return v.is_pair() || v.is_vector(); }

// Containers a datum may unfold to before the exact search runs. Below it,
// finishing a plain walk proves there is no cycle, without a hash table.
constexpr std::size_t k_plain_walk_budget = std::size_t{1} << 14;

bool is_small_tree(const Value& root) {
  std::vector<const Value*> todo{&root};
  std::size_t seen = 0;
  while (!todo.empty()) {
    const Value* v = todo.back();
    todo.pop_back();
    if (!is_container(*v)) continue;
    if (++seen > k_plain_walk_budget) return false;
    if (v->is_pair()) {
      todo.push_back(&as<Pair>(*v)->cdr);
      todo.push_back(&as<Pair>(*v)->car);
    } else {
      for (const Value& item : as<Vector>(*v)->items) todo.push_back(&item);
    }
  }
  return true;
}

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
  if (!is_container(root) || is_small_tree(root)) return labels;
  // Depth-first, in printing order. A container met again while it is
  // still on the path is the target of a back edge; every cycle holds one,
  // so labelling those targets cuts every cycle.
  enum class State : std::uint8_t { on_path, done };
  std::unordered_map<const Object*, State> state;
  struct Step {
    const Object* object;
    std::size_t next;
  };
  std::vector<Step> path;
  auto enter = [&](const Value& v) {
    if (!is_container(v)) return;
    auto [it, inserted] = state.try_emplace(v.object(), State::on_path);
    if (inserted) {
      path.push_back({v.object(), 0});
    } else if (it->second == State::on_path) {
      labels.mark(v);
    }
  };
  enter(root);
  while (!path.empty()) {
    Step& step = path.back();
    const Value* c = child(step.object, step.next);
    if (c == nullptr) {
      state[step.object] = State::done;
      path.pop_back();
      continue;
    }
    ++step.next;
    enter(*c);
  }
  return labels;
}

}  // namespace tildefmt::detail
