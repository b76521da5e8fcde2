#pragma once

// A variadic call written from its control string's plan straight into the
// caller's string as UTF-8, its ranges of integers walked in place.

#include <span>
#include <string>
#include <string_view>

#include "core/module.hpp"
#include "tildefmt/detail/range_arg.hpp"

namespace tildefmt {

// Appends the output of `(format #f control args...)` to `out` and leaves
// the module as that call leaves it, when the control string has a plan
// that writes the call and no program code could run during it: true then.
// False, with nothing changed that anyone can see, when the call must be
// made by the engine. `call` holds two free slots (the destination and the
// control string, which this fills in either way) and the arguments, but
// for those of `ranges`.
bool append_planned_call(Module& m, std::string& out, std::string_view control, bool literal,
                         std::span<Value> call, std::span<const detail::RangeArg> ranges);

}  // namespace tildefmt
