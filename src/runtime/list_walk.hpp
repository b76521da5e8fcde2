#pragma once

// The one walk over a Scheme list, with the one cycle check: a second
// cursor at half the speed meets the first on a circular list, which would
// otherwise be walked for ever (Floyd). Argument lists, the renderers'
// lists and the host's list procedures all walk through here.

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
  Cursor fast = list;
  Cursor slow = list;
  while (true) {
    const Value& at = detail::walk_value(fast);
    if (at.is_null()) return walk;
    if (!at.is_pair()) {
      walk.end = ListEnd::improper;
      return walk;
    }
    if (visit(detail::as<detail::Pair>(at)->car)) {
      walk.end = ListEnd::stopped;
      return walk;
    }
    ++walk.length;
    Cursor next = detail::walk_next(fast);
    fast = next;
    if (walk.length % 2 == 0) {
      Cursor behind = detail::walk_next(slow);
      slow = behind;
      const Value& f = detail::walk_value(fast);
      if (f.is_pair() && f.bits() == detail::walk_value(slow).bits()) {
        walk.end = ListEnd::circular;
        return walk;
      }
    }
  }
}

// The length of a proper list, or SIZE_MAX for an improper or circular one.
std::size_t proper_list_length(const Value& list);

}  // namespace tildefmt
