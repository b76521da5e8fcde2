/*
 * Makes one format call from the command line's arguments. They are converted in order, and the
 * call is made only once all have converted, so a bad argument leaves the control string
 * unapplied.
 */
#include <string>
#include <vector>

#include "cli/call.hpp"
#include "cli/exit_status.hpp"
#include "cli/modes.hpp"
#include "cli/usage.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt::cli {

int run_single(Runtime& rt, const Control& control, const Options& options, Output& out) {
  std::vector<Value> args;
  args.reserve(options.args.size());
  for (std::size_t i = 0; i < options.args.size(); ++i) {
    const std::string& text = options.args[i];
    try {
      args.push_back(options.is_string(i) ? make_string(text) : read(text));
    } catch (const Error& e) {
      // Positions count from 1 here: a failure at index 2 is reported as argument 3.
      out.report("argument " + std::to_string(i + 1) + ": " + e.what());
      std::fputs(k_usage_hint, stderr);
      return k_exit_usage;
    }
  }
  return format_call(rt, control, args, out, "") == CallOutcome::ok ? k_exit_ok : k_exit_failure;
}

}  // namespace tildefmt::cli
