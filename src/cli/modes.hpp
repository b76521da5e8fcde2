#pragma once

#include <istream>

#include "cli/options.hpp"
#include "tildefmt/runtime.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::cli {

// One call with the data given on the command line. Returns the exit
// status.
int run_single(Runtime& rt, const Value& control, const Options& options);

// One call per line of `in`, each written and flushed before the next line
// is read. A bad line is reported with its number and the others still
// run. Returns the exit status: failure if any line failed.
int run_each(Runtime& rt, const Value& control, const Options& options, std::istream& in);

}  // namespace tildefmt::cli
