#pragma once

#include <string_view>

#include "cli/call.hpp"
#include "cli/options.hpp"
#include "cli/output.hpp"
#include "tildefmt/runtime.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::cli {

// One call with the data given on the command line, written to `out`.
// Returns the exit status.
int run_single(Runtime& rt, const Control& control, const Options& options, Output& out);

// One call per record of standard input, written to `out`; what is written
// reaches standard output before the tool waits for more input. A bad
// record is reported with its line number and the others still run.
// Returns the exit status: failure if any record failed.
int run_each(Runtime& rt, const Control& control, const Options& options, Output& out);

// Checks the control text without running it: writes each problem with its
// position (NAME:LINE:COLUMN) to standard error and returns failure, or
// writes how many arguments the text takes and returns success.
int run_check(std::string_view control, std::string_view name);

}  // namespace tildefmt::cli
