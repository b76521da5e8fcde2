#pragma once

// The arguments of a variadic C++ call as a plan reads them: the call's
// Values in place, and among them ranges of integers read in place
// (tildefmt/detail/range_arg.hpp), whose elements become Values one at a
// time as they are taken. A range is only ever walked as a list of
// elements (`~{`); a directive that wants the list itself as its argument
// finds no argument there, and the call falls to the interpreter, which
// is handed the list.

#include <cstddef>
#include <optional>
#include <span>

#include "interpreter/arg_cursor.hpp"
#include "tildefmt/detail/range_arg.hpp"

namespace tildefmt {

// The elements of one list argument: a Scheme list or a range.
class ItemCursor {
 public:
  explicit ItemCursor(const Value& list) : list_(list) {}
  explicit ItemCursor(const detail::RangeArg& range) : list_(std::span<const Value>()), range_(&range) {}

  bool empty() const noexcept { return range_ != nullptr ? at_ == range_->size : list_.empty(); }
  std::size_t taken() const noexcept { return range_ != nullptr ? at_ : list_.taken(); }
  [[gnu::always_inline]] const Value* next() {
    if (range_ == nullptr) return list_.next();
    if (at_ == range_->size) return nullptr;
    current_ = range_->at(at_++);
    return &current_;
  }
  void back() noexcept {
    if (range_ == nullptr) {
      list_.back();
    } else {
      --at_;
    }
  }
  // An element of a range is an integer, never a list.
  std::optional<ArgCursor> next_list() {
    if (range_ == nullptr) return list_.next_list();
    next();
    return std::nullopt;
  }
  bool rest_is_proper() const { return range_ != nullptr || list_.rest_is_proper(); }

 private:
  ArgCursor list_;
  const detail::RangeArg* range_ = nullptr;
  std::size_t at_ = 0;
  Value current_;  // the element taken last
};

// The call's own arguments. `ranges` are given by their index among the
// call's Values, whose first two are the destination and the control
// string.
class CallArguments {
 public:
  CallArguments(std::span<const Value> call, std::span<const detail::RangeArg> ranges)
      : first_(call.data() + 2), at_(first_), end_(call.data() + call.size()), ranges_(ranges) {}

  bool empty() const noexcept { return at_ == end_; }
  std::size_t taken() const noexcept { return static_cast<std::size_t>(at_ - first_); }
  // The next argument, or null when none is left or it is a range.
  [[gnu::always_inline]] const Value* next() noexcept {
    if (at_ == end_) return nullptr;
    const Value* v = at_++;
    return ranges_.empty() || range_at(v) == nullptr ? v : nullptr;
  }
  void back() noexcept { --at_; }
  std::optional<ItemCursor> next_list() {
    if (at_ == end_) return std::nullopt;
    if (const detail::RangeArg* range = range_at(at_)) {
      ++at_;
      return ItemCursor(*range);
    }
    const Value* list = next();
    if (list == nullptr || !(list->is_pair() || list->is_null())) return std::nullopt;
    return ItemCursor(*list);
  }
  bool rest_is_proper() const noexcept { return true; }

 private:
  // The range in the slot of argument `v`, if it is one.
  const detail::RangeArg* range_at(const Value* v) const noexcept {
    std::size_t index = static_cast<std::size_t>(v - first_) + 2;
    for (const detail::RangeArg& r : ranges_) {
      if (r.index == index) return &r;
    }
    return nullptr;
  }

  const Value* first_;  // the first argument, after the destination and the control string
  const Value* at_;     // the next argument
  const Value* end_;
  std::span<const detail::RangeArg> ranges_;
};

static_assert(PlanArguments<ItemCursor>);
static_assert(PlanArguments<CallArguments>);

}  // namespace tildefmt
