#pragma once

#include <span>
#include <string_view>

#include "tildefmt/runtime.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::cli {

// Runs (format #t CONTROL ARGS...) with standard output as the current
// output port and flushes it. On failure the formatter has already written
// its diagnostic to the error port; this adds the line
// "tildefmt: WHERE<host error message>" on standard error and returns false.
//
//   format_call(rt, make_string("~a~%"), args, "line 3: ");
bool format_call(Runtime& rt, const Value& control, std::span<const Value> args, std::string_view where);

// Writes "tildefmt: " + message + newline to standard error.
void report(std::string_view message);

}  // namespace tildefmt::cli
