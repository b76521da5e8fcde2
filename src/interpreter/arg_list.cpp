/*
 * Gives an interpreter run indexed access to its arguments. A span of arguments becomes a Scheme
 * list only when a list or tail is first asked for. From then on a cursor walks forward, and the
 * first step back builds a table of tails.
 */
#include "interpreter/arg_list.hpp"

#include <cstdint>

#include "runtime/list_walk.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

ArgList ArgList::of(const Value& list) {
  std::size_t n = proper_list_length(list);
  if (n == SIZE_MAX) throw Error("length: not a proper list");
  return ArgList(list, n);
}

namespace {
[[noreturn]] void modified() { throw Error("list-tail: the argument list was changed during the call"); }
}  // namespace

void ArgList::make_list() {
  head_ = list(items_);
  cursor_ = head_;
  cursor_index_ = 0;
  in_place_ = false;
}

const Value& ArgList::tail(std::size_t i) {
  if (in_place_) make_list();
  if (i < cursor_index_) {
    if (tails_.empty()) {
      // One more than the elements, so that `i == count_` finds the tail after the last one.
      tails_.reserve(count_ + 1);
      Value t = head_;
      for (std::size_t k = 0; k <= count_; ++k) {
        tails_.push_back(t);
        if (k < count_) {
          if (!t.is_pair()) modified();
          t = detail::as<detail::Pair>(t)->cdr;
        }
      }
    }
    cursor_ = tails_[i];
    cursor_index_ = i;
    return cursor_;
  }
  while (cursor_index_ < i) {
    if (!cursor_.is_pair()) modified();
    Value next = detail::as<detail::Pair>(cursor_)->cdr;
    cursor_ = std::move(next);
    ++cursor_index_;
  }
  // The tail at `count_` may be the empty list, but below it at() takes the car.
  if (i < count_ && !cursor_.is_pair()) modified();
  return cursor_;
}

}  // namespace tildefmt
