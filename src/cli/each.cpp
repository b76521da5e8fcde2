#include <unistd.h>

#include <string>
#include <vector>

#include "cli/call.hpp"
#include "cli/exit_status.hpp"
#include "cli/modes.hpp"
#include "cli/records.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::cli {

int run_each(Runtime& rt, const Control& control, const Options& options, Output& out) {
  int status = k_exit_ok;
  // Records run on while input is at hand; the output made so far is
  // written out before the tool waits for more.
  RecordReader records(options, STDIN_FILENO, [&out] { out.flush(); });
  RecordReader::Record record;
  std::string where;
  for (;;) {
    const bool more = records.next(record);
    if (out.lost()) {
      out.report_lost();
      return k_exit_failure;
    }
    if (!more) break;
    out.begin_record(record.line);
    where = "line " + std::to_string(record.line) + ": ";
    if (!record.error.empty()) {
      out.report(where + record.error);
      status = k_exit_failure;
      continue;
    }
    const CallOutcome outcome = format_call(rt, control, record.args, out, where);
    // A record read with datum labels may hold cycles; cut them so the
    // record is freed before the next one, however long the stream runs.
    for (const Value& v : record.args) break_cycles(v);
    if (outcome == CallOutcome::output_lost) return k_exit_failure;
    if (outcome == CallOutcome::failed) status = k_exit_failure;
  }
  if (records.failed()) {
    out.report("error reading standard input");
    status = k_exit_failure;
  }
  return status;
}

}  // namespace tildefmt::cli
