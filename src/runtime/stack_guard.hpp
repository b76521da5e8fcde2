#pragma once

// How much C++ stack the running thread has left, measured rather than
// counted (as Lua and SQLite do), so that every path that recurses through
// program code stops before the stack runs out, however large its frames.

#include <cstdint>

namespace tildefmt::detail {

// The lowest address work may reach on this thread, and the thread's
// lowest usable address; zero until first measured.
struct ThreadStack {
  std::uintptr_t limit = 0;
  std::uintptr_t low = 0;
};

// Code running on a stack of its own (a coroutine or fiber library's) has
// frames outside the thread's stack; the guard cannot measure those and
// lets them be (the depth counts still hold).

constinit inline thread_local ThreadStack t_stack{};

// Finds this thread's stack, sets t_stack and answers t_stack.limit.
std::uintptr_t measure_stack() noexcept;

/// True when less than limits::k_stack_reserve of stack is left on this
/// thread (less than k_stack_reserve_for_errors while a diagnostic is being
/// written). Costs a compare; the recursion points call it before they nest.
///
///   if (detail::stack_low()) throw Error("...: nested too deeply");
// The stack pointer, read without making the caller set up a frame
// pointer (which __builtin_frame_address does, changing the layout of the
// hot frames it is inlined into).
inline std::uintptr_t stack_pointer() noexcept {
  std::uintptr_t sp;
#if defined(__x86_64__)
  asm volatile("mov %%rsp, %0" : "=r"(sp));
#elif defined(__aarch64__)
  asm volatile("mov %0, sp" : "=r"(sp));
#else
  sp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
  return sp;
}

inline bool stack_low() noexcept {
  std::uintptr_t here = stack_pointer();
  std::uintptr_t limit = t_stack.limit;
  if (limit == 0) limit = measure_stack();
  return here < limit && here >= t_stack.low;
}

// While alive, lets the diagnostic of an error use part of the reserve.
class StackForErrors {
 public:
  StackForErrors() noexcept;
  ~StackForErrors();
  StackForErrors(const StackForErrors&) = delete;
  StackForErrors& operator=(const StackForErrors&) = delete;

 private:
  std::uintptr_t saved_;
};

}  // namespace tildefmt::detail
