#pragma once

// The boundary of the C++ interface: what a call throws becomes a
// tildefmt::Error a caller can catch.

#include <new>
#include <stdexcept>

#include "core/module.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

// Memory exhaustion and escapes that nobody caught become clear host
// errors at the API boundary; the Runtime stays usable. An escape on its
// way to a `format` call still running further out (invoked by a hook or a
// renderer that the call runs) passes on through the program's C++ frames
// to that call, which returns the escape's value.
template <typename F>
[[gnu::always_inline]] inline auto guarded(const Module& m, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw Error("out of memory");
  } catch (const std::length_error&) {
    throw Error("out of memory: string too large");
  } catch (const EscapeUnwind& unwind) {
    if (m.call_is_running(unwind.call)) throw;
    throw Error("escape continuation invoked outside its format call");
  }
}

}  // namespace tildefmt
