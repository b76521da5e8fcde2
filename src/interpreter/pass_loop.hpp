#pragma once

// The pass loop of ~{ ~}, written once for the interpreter's `~}`
// (iteration.cpp) and the plan writer; each gives it its own way to run a
// pass. The plan's join loop (`~{~a~^, ~}`) is the one specialised copy,
// for speed: it writes its passes without dispatching on the body, and the
// differential test holds it to this loop's passes.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tildefmt {

// Without a count, `~{` and `~@{` go on while arguments remain; this many
// passes that take no argument end the loop, which is all the default
// limit is for: a body that uses nothing would otherwise never end.
inline constexpr std::size_t k_default_idle_passes = 100;

// Passes while `more()` and the limit allows: `limit` counts every pass, or
// under the default limit (`idle_only`) only the passes that took no
// argument. `pass()` runs one and gives how many arguments it took, or
// nothing to stop the loop; false then.
template <typename More, typename Pass>
[[gnu::always_inline]] inline bool run_passes(std::size_t limit, bool idle_only, More&& more, Pass&& pass) {
  for (std::size_t counted = 0; counted < limit && more();) {
    std::optional<std::size_t> used = pass();
    if (!used) return false;
    if (*used == 0 || !idle_only) ++counted;
  }
  return true;
}

// A loop over sublists (`~:{`, `~:@{`) makes one pass per element, which
// always ends: the default limit does not bound it.
inline std::size_t sublist_pass_limit(std::size_t limit, bool idle_only) noexcept {
  return idle_only ? SIZE_MAX : limit;
}

}  // namespace tildefmt
