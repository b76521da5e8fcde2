#pragma once

#include <istream>
#include <string_view>

#include "cli/call.hpp"
#include "cli/options.hpp"
#include "tildefmt/runtime.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::cli {

// One call with the data given on the command line. Returns the exit
// status.
int run_single(Runtime& rt, const Control& control, const Options& options);

// One call per line of `in`, each written and flushed before the next line
// is read. A bad line is reported with its number and the others still
// run. Returns the exit status: failure if any line failed.
int run_each(Runtime& rt, const Control& control, const Options& options, std::istream& in);

// Checks the control text without running it: writes each problem with its
// position (NAME:LINE:COLUMN) to standard error and returns failure, or
// writes how many arguments the text takes and returns success.
int run_check(std::string_view control, std::string_view name);

}  // namespace tildefmt::cli
