#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "runtime/object.hpp"

namespace tildefmt {

// The argument list of one interpreter run: a proper Scheme list whose
// length is known, with constant-time access to the element and the tail
// at the run's argument position (a cursor that follows the position; a
// table of tails is built once if the position ever moves back).
class ArgList {
 public:
  ArgList() : head_(Value::null()) {}
  ArgList(Value head, std::size_t count) : head_(std::move(head)), count_(count), cursor_(head_) {}
  // The arguments of a call from C++: read in place, and made into a list
  // only if a directive needs the list itself.
  explicit ArgList(std::span<const Value> items) : count_(items.size()), items_(items), in_place_(true) {}
  // Measures `list`; throws tildefmt::Error if it is not a proper list.
  static ArgList of(const Value& list);

  std::size_t size() const noexcept { return count_; }
  const Value& head() {
    if (in_place_) make_list();
    return head_;
  }
  // The element at `i` (i < size()).
  const Value& at(std::size_t i) {
    if (in_place_) return items_[i];
    return detail::as<detail::Pair>(tail(i))->car;
  }
  // The tail that starts at `i` (i <= size()): the list itself, not a copy.
  const Value& tail(std::size_t i);

 private:
  Value head_;
  std::size_t count_ = 0;
  Value cursor_;
  std::size_t cursor_index_ = 0;
  std::vector<Value> tails_;
  std::span<const Value> items_;
  bool in_place_ = false;

  void make_list();
};

}  // namespace tildefmt
