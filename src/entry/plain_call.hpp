#pragma once

// A variadic call on a control text with no directive and no arguments:
// the text is copied straight into the caller's string.

#include <span>
#include <string>
#include <string_view>

#include "core/module.hpp"

namespace tildefmt {

// Whether `proc` is the built-in `format`.
bool is_builtin_format(const Value& proc);

// Appends the output of `(format #f control)` to `out` and leaves the
// module as that call leaves it, when `control` is a plain text (ASCII, no
// directive) the module has seen before, `call` holds no arguments, and no
// program code could run during the call: true then. False, with nothing
// changed, when the call must be made the usual way. `call` holds the two
// free slots for the destination and the control string, filled in only
// when the engine makes the call.
bool append_plain_call(Module& m, std::string& out, std::string_view control, bool literal,
                       std::span<const Value> call);

}  // namespace tildefmt
