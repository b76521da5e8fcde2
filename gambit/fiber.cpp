#include "fiber.hpp"

#include <signal.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace tildefmt::gambit {

Fiber::Fiber() {
  // The stack is reserved, not committed: pages are taken as they are
  // touched. The lowest page stays inaccessible, so an overflow faults
  // instead of writing over other memory.
  void* p =
      mmap(nullptr, k_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  mprotect(p, 4096, PROT_NONE);
  stack_ = p;
}

Fiber::~Fiber() { munmap(stack_, k_stack_size); }

void Fiber::entry(unsigned int high, unsigned int low) {
  auto* self = reinterpret_cast<Fiber*>((static_cast<std::uintptr_t>(high) << 32) | low);
  self->body_();
  self->body_ = nullptr;
  self->finished_ = true;
  swapcontext(&self->own_, &self->caller_);
}

void Fiber::start(std::function<void()> body) {
  body_ = std::move(body);
  finished_ = false;
  getcontext(&own_);
  own_.uc_stack.ss_sp = stack_;
  own_.uc_stack.ss_size = k_stack_size;
  own_.uc_link = nullptr;
  // Gambit's interrupt handlers expect to run on Gambit's own stack: while
  // C++ runs here every signal waits, and is delivered when control is
  // back on the caller's stack (swapcontext restores each side's mask).
  sigfillset(&own_.uc_sigmask);
  auto bits = reinterpret_cast<std::uintptr_t>(this);
  makecontext(&own_, reinterpret_cast<void (*)()>(&Fiber::entry), 2, static_cast<unsigned int>(bits >> 32),
              static_cast<unsigned int>(bits & 0xffffffffU));
  swapcontext(&caller_, &own_);
}

void Fiber::resume() { swapcontext(&caller_, &own_); }

void Fiber::suspend() { swapcontext(&own_, &caller_); }

}  // namespace tildefmt::gambit
