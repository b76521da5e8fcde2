/*
 * Turns what check_control finds in a control string into messages and an exit status. Whether any
 * message was gathered decides the outcome: failure with the text on standard error, or success
 * with the argument count on standard output.
 */
#include "tildefmt/check.hpp"

#include <cstdio>
#include <string>

#include "cli/exit_status.hpp"
#include "cli/modes.hpp"
#include "cli/pointer.hpp"

namespace tildefmt::cli {

int run_check(std::string_view control, std::string_view name) {
  const ControlCheck check = check_control(control);
  std::string out;
  for (std::size_t i = 0; i < check.problem_count; ++i) {
    const ControlProblem& p = check.problems[i];
    std::string message(p.text().view());
    // Tested first, so an accepted problem gets this note alone, even when it is also not
    // `always`.
    if (p.accepted) {
      message += " (a run does not report it)";
    } else if (!p.always) {
      message += " (in a part that runs only for some arguments)";
    }
    out += pointed_message(name, control, p.byte_offset, message);
  }
  if (check.more_problems) {
    out += std::string(name) + ": more problems follow; mend these first\n";
  }
  if (!out.empty()) {
    std::fputs(out.c_str(), stderr);
    return k_exit_failure;
  }
  if (check.arguments) {
    std::printf("%s: takes %zu argument%s\n", std::string(name).c_str(), *check.arguments,
                *check.arguments == 1 ? "" : "s");
  } else {
    std::printf("%s: takes a variable number of arguments\n", std::string(name).c_str());
  }
  return k_exit_ok;
}

}  // namespace tildefmt::cli
