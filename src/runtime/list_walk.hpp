#pragma once

// The one walk over a Scheme list, with the one cycle check, which a walk
// makes one step at a time (Brent's method): a mark stays on one pair
// while the walk takes 1, 2, 4, 8, ... steps, and moves to the pair
// reached when that many are done. On a circular list the walk reaches the
// marked pair again once the count exceeds the cycle's length, within
// about twice the steps to go round once from the cycle's start; each step
// costs one compare and one count. Argument lists, the renderers' lists
// and the host's list procedures all walk through here, and so does the
// plan's argument cursor, which steps on demand.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/object.hpp"

namespace tildefmt {

// How a walk ended.
enum class ListEnd : unsigned char {
  proper,    // at the empty list
  improper,  // at a value that is neither a pair nor the empty list
  circular,  // the list runs back into itself
  stopped,   // the visitor asked to stop
};

struct ListWalk {
  ListEnd end = ListEnd::proper;
  std::size_t length = 0;  // elements visited
};

// The cycle check of one walk. `Mark` is how the marked pair is kept: its
// bits, when nothing can change the list during the walk, or a Value that
// holds the pair while code that may change the list runs (a freed pair's
// address could come back as a new pair's and be taken for the mark).
template <typename Mark = std::uintptr_t>
class CycleCheck {
 public:
  CycleCheck() noexcept = default;
  explicit CycleCheck(const Value& start) noexcept : mark_(kept(start)) {}

  // Called with the tail reached by each step; true when it is the marked
  // pair, which means the list runs back into itself.
  [[gnu::always_inline]] bool closes(const Value& tail) noexcept {
    if (tail.bits() == bits(mark_)) return true;
    if (++steps_ == limit_) {
      mark_ = kept(tail);
      limit_ *= 2;
      steps_ = 0;
    }
    return false;
  }
  // For a walk that steps back from `tail` to `pair`, the pair before it,
  // and takes `pair` again. Only a mark on `tail` itself moves back (to
  // `pair`), or taking `pair` again would meet it; a mark further back
  // stays, so a walk that steps back on every pass still finds its cycle.
  void step_back(const Value& tail, const Value& pair) noexcept {
    if (tail.bits() == bits(mark_)) mark_ = kept(pair);
  }

 private:
  static Mark kept(const Value& v) noexcept {
    if constexpr (std::is_same_v<Mark, Value>) {
      return v;
    } else {
      return v.bits();
    }
  }
  static std::uintptr_t bits(const Mark& m) noexcept {
    if constexpr (std::is_same_v<Mark, Value>) {
      return m.bits();
    } else {
      return m;
    }
  }

  Mark mark_{};
  std::size_t steps_ = 0;
  std::size_t limit_ = 1;
};

namespace detail {

inline const Value& walk_value(const Value* v) { return *v; }
inline const Value& walk_value(const Value& v) { return v; }
inline const Value* walk_next(const Value* v) { return &as<Pair>(*v)->cdr; }
inline Value walk_next(const Value& v) { return as<Pair>(v)->cdr; }

}  // namespace detail

// Calls `visit(element)` for each element of `list` in order; a visitor
// that returns true stops the walk. The cursor is a `const Value*` for
// walks whose visitor runs no program code (nothing can change the list
// under it), or a `Value` that holds each pair while a visitor that may
// change the list runs.
template <typename Cursor, typename Visit>
ListWalk walk_list(Cursor list, Visit&& visit) {
  ListWalk walk;
  CycleCheck<std::conditional_t<std::is_same_v<Cursor, Value>, Value, std::uintptr_t>> cycle(
      detail::walk_value(list));
  Cursor at = list;
  while (true) {
    const Value& here = detail::walk_value(at);
    if (here.is_null()) return walk;
    if (!here.is_pair()) {
      walk.end = ListEnd::improper;
      return walk;
    }
    if (visit(detail::as<detail::Pair>(here)->car)) {
      walk.end = ListEnd::stopped;
      return walk;
    }
    ++walk.length;
    Cursor next = detail::walk_next(at);
    at = next;
    if (cycle.closes(detail::walk_value(at))) {
      walk.end = ListEnd::circular;
      return walk;
    }
  }
}

// The length of a proper list, or SIZE_MAX for an improper or circular one.
std::size_t proper_list_length(const Value& list);

}  // namespace tildefmt
