#pragma once

// Where a plan's run takes its arguments from. The plan writer takes any
// type with the members of ArgCursor below (the PlanArguments concept):
// ArgCursor reads the call's own Values in place, or the elements of a
// Scheme list as they are taken; another source (C++ values, say) only has
// to hand out each argument as a Value and a cursor over a list argument's
// elements, which may be a cursor of another type.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "runtime/list_walk.hpp"
#include "runtime/object.hpp"

namespace tildefmt {

template <typename A>
concept PlanArguments = std::copy_constructible<A> && requires(A a, const A c) {
  { c.empty() } -> std::same_as<bool>;
  // How many arguments have been taken (`~:P` may step back over those
  // the run took itself).
  { c.taken() } -> std::same_as<std::size_t>;
  // The next argument, or null when none is left.
  { a.next() } -> std::same_as<const Value*>;
  // Steps back over the argument taken last (once between takes).
  a.back();
  // A cursor over the next argument's elements (an optional of a type
  // that is PlanArguments too), or nothing when none is left or it is no
  // list.
  a.next_list().has_value();
  // Whether what is left is a proper list, as `~{` requires of its list.
  { c.rest_is_proper() } -> std::same_as<bool>;
};

// The arguments of one run, taken in order: the call's own, read in place,
// or the elements of a Scheme list, walked as they are taken. A list that
// turns out improper or circular is the interpreter's to report: the plan
// just stops.
class ArgCursor {
 public:
  explicit ArgCursor(std::span<const Value> items) : items_(items.data()), left_(items.size()) {}
  explicit ArgCursor(const Value& list) : tail_(&list), in_list_(true), cycle_(list) {}

  bool empty() const noexcept { return in_list_ ? !tail_->is_pair() : left_ == 0; }
  // How many arguments have been taken: a run may step back over those it
  // took itself.
  std::size_t taken() const noexcept { return taken_; }
  // The next argument, or null when none is left.
  [[gnu::always_inline]] const Value* next() noexcept {
    if (in_list_) {
      if (!tail_->is_pair()) return nullptr;
      const auto* pair = detail::as<detail::Pair>(*tail_);
      previous_ = tail_;
      tail_ = &pair->cdr;
      ++taken_;
      if (cycle_.closes(*tail_)) {
        // On a circular list the cursor ends on a tail that is no list at
        // all.
        static const Value k_broken = Value::unspecified();
        tail_ = &k_broken;
      }
      return &pair->car;
    }
    if (left_ == 0) return nullptr;
    --left_;
    ++taken_;
    return items_++;
  }
  // Steps back over the argument taken last (one step at most between
  // takes, which is all `~:P` needs).
  void back() noexcept {
    --taken_;
    if (in_list_) {
      cycle_.step_back(*tail_, *previous_);
      tail_ = previous_;
    } else {
      --items_;
      ++left_;
    }
  }
  // A cursor over the elements of the next argument, or nothing when none
  // is left or it is no list (the interpreter reports that).
  std::optional<ArgCursor> next_list() noexcept {
    const Value* list = next();
    if (list == nullptr || !(list->is_pair() || list->is_null())) return std::nullopt;
    return ArgCursor(*list);
  }
  // Whether what is left is a proper list (always, for the call's own).
  bool rest_is_proper() const { return !in_list_ || proper_list_length(*tail_) != SIZE_MAX; }

 private:
  const Value* items_ = nullptr;
  const Value* tail_ = nullptr;
  const Value* previous_ = nullptr;
  std::size_t left_ = 0;
  std::size_t taken_ = 0;
  bool in_list_ = false;
  CycleCheck<> cycle_;
};

static_assert(PlanArguments<ArgCursor>);

}  // namespace tildefmt
