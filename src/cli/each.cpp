#include <string>
#include <vector>

#include "cli/call.hpp"
#include "cli/exit_status.hpp"
#include "cli/limits.hpp"
#include "cli/line_reader.hpp"
#include "cli/modes.hpp"
#include "cli/record.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::cli {

int run_each(Runtime& rt, const Value& control, const Options& options, std::istream& in) {
  int status = k_exit_ok;
  LineReader lines(in, k_max_record_bytes);
  std::string line;
  std::vector<Value> data;
  for (;;) {
    const LineReader::Status got = lines.next(line);
    if (got == LineReader::Status::end) break;
    std::string where = "line " + std::to_string(lines.line_number()) + ": ";
    if (got == LineReader::Status::too_long) {
      report(where + "record longer than " + std::to_string(k_max_record_bytes) + " bytes, skipped");
      status = k_exit_failure;
      continue;
    }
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
    const CallOutcome outcome = format_call(rt, control, data, where);
    // A record read with datum labels may hold cycles; cut them so the
    // record is freed before the next one, however long the stream runs.
    for (const Value& v : data) break_cycles(v);
    if (outcome == CallOutcome::output_lost) return k_exit_failure;
    if (outcome == CallOutcome::failed) status = k_exit_failure;
  }
  if (lines.failed()) {
    report("error reading standard input");
    status = k_exit_failure;
  }
  return status;
}

}  // namespace tildefmt::cli
