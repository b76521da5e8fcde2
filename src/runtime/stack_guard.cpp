#include "runtime/stack_guard.hpp"

#include <pthread.h>

#include <cstddef>

#include "runtime/limits.hpp"

namespace tildefmt::detail {

namespace {

constexpr std::size_t k_smallest_stack = std::size_t{512} << 10;

// The lowest usable address of this thread's stack (which grows down).
// Should the system not say, the thread is assumed to have the smallest
// supported stack below the frame that first asks.
std::uintptr_t stack_low_address() noexcept {
  pthread_attr_t attr;
  void* base = nullptr;
  std::size_t size = 0;
  bool known = false;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    known = pthread_attr_getstack(&attr, &base, &size) == 0 && base != nullptr;
    pthread_attr_destroy(&attr);
  }
  if (known) return reinterpret_cast<std::uintptr_t>(base);
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - k_smallest_stack;
}

}  // namespace

std::uintptr_t measure_stack() noexcept {
  t_stack.low = stack_low_address();
  t_stack.limit = t_stack.low + limits::k_stack_reserve;
  return t_stack.limit;
}

StackForErrors::StackForErrors() noexcept {
  if (t_stack.limit == 0) measure_stack();
  saved_ = t_stack.limit;
  t_stack.limit = t_stack.low + limits::k_stack_reserve_for_errors;
}

StackForErrors::~StackForErrors() { t_stack.limit = saved_; }

}  // namespace tildefmt::detail
