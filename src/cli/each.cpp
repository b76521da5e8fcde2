#include <string>
#include <vector>

#include "cli/call.hpp"
#include "cli/exit_status.hpp"
#include "cli/modes.hpp"
#include "cli/record.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::cli {

int run_each(Runtime& rt, const Value& control, const Options& options, std::istream& in) {
  int status = k_exit_ok;
  std::string line;
  std::vector<Value> data;
  for (unsigned long number = 1; std::getline(in, line); ++number) {
    // Records written on Windows end in CR LF; the CR is not data.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string where = "line " + std::to_string(number) + ": ";
    data.clear();
    try {
      if (options.strings) {
        data.push_back(make_string(line));
      } else {
        data = read_record(line);
      }
    } catch (const Error& e) {
      report(where + e.what());
      status = k_exit_failure;
      continue;
    }
    if (!format_call(rt, control, data, where)) status = k_exit_failure;
    // A record read with datum labels may hold cycles; cut them so the
    // record is freed before the next one, however long the stream runs.
    for (const Value& v : data) break_cycles(v);
  }
  if (in.bad()) {
    report("error reading standard input");
    status = k_exit_failure;
  }
  return status;
}

}  // namespace tildefmt::cli
