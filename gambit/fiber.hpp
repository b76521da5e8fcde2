#pragma once

// A stack of its own for one piece of C++ work, entered and left with
// swapcontext. The bridge runs each `format` call that may call Scheme
// procedures on one, so that Scheme code runs on Gambit's own stack, never
// above C++ frames that a continuation could jump over.

#include <ucontext.h>

#include <cstddef>
#include <functional>

namespace tildefmt::gambit {

class Fiber {
 public:
  Fiber();
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Starts `body` on the fiber's stack; returns when it calls suspend() or
  // ends. `body` must not let an exception out.
  void start(std::function<void()> body);
  // Continues after the last suspend(); returns at the next one or the end.
  void resume();
  // Called on the fiber: returns to whoever started or resumed it.
  void suspend();
  bool finished() const noexcept { return finished_; }

 private:
  static void entry(unsigned int high, unsigned int low);
  static constexpr std::size_t k_stack_size = std::size_t{1} << 20;
  void* stack_ = nullptr;
  ucontext_t caller_{};
  ucontext_t own_{};
  std::function<void()> body_;
  bool finished_ = true;
};

}  // namespace tildefmt::gambit
