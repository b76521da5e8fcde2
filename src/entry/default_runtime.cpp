// The per-thread Runtime behind the free variadic calls, and stream output
// of Values.

#include <ostream>

#include "tildefmt/error.hpp"
#include "tildefmt/format.hpp"

namespace tildefmt {

namespace {

// The thread's Runtime once made; a plain pointer so that a call needs no
// guard for a thread_local object's construction.
constinit thread_local Runtime* current_default = nullptr;
constinit thread_local bool default_gone = false;

// Owns the thread's Runtime. When it goes, a call from a later thread-exit
// destructor gets a clear error instead of a destroyed Runtime.
struct DefaultRuntime {
  Runtime runtime;
  DefaultRuntime() { current_default = &runtime; }
  ~DefaultRuntime() {
    current_default = nullptr;
    default_gone = true;
  }
  DefaultRuntime(const DefaultRuntime&) = delete;
  DefaultRuntime& operator=(const DefaultRuntime&) = delete;
};

[[gnu::noinline]] Runtime& make_default_runtime() {
  if (default_gone) throw Error("default_runtime: called after the thread's runtime was destroyed");
  thread_local DefaultRuntime owner;
  return owner.runtime;
}

}  // namespace

Runtime& default_runtime() {
  if (current_default != nullptr) [[likely]]
    return *current_default;
  return make_default_runtime();
}

std::ostream& operator<<(std::ostream& out, const Value& v) { return out << display_string(v); }

}  // namespace tildefmt
