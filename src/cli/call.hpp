#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cli/output.hpp"
#include "tildefmt/runtime.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::cli {

// The control string of every call. When it came from a file, the file's
// name and text and what the formatter wrote to the error port during the
// last call, to point at the place of an error in the file.
struct Control {
  Value value;
  std::string file_name;  // empty: not from a file
  std::string text;
  std::shared_ptr<std::string> diagnostic;
};

enum class CallOutcome {
  ok,
  // The call failed: the formatter wrote its diagnostic and the tool a line
  // naming the host error.
  failed,
  // Standard output cannot be written (a closed pipe): nothing more that
  // the tool makes can reach the reader.
  output_lost,
};

// Runs (format #t CONTROL ARGS...) with `out` behind the current output
// port. On failure the formatter has already written its diagnostic to the
// error port; this adds the line "tildefmt: WHERE<host error message>" on
// standard error, and for a control file the place of the error as
// "FILE:LINE:COLUMN: message", the line and a caret. When standard output
// is lost, the loss is reported (Output::report_lost) and the call ends in
// output_lost.
//
//   format_call(rt, Control{make_string("~a~%")}, args, out, "line 3: ");
CallOutcome format_call(Runtime& rt, const Control& control, std::span<const Value> args, Output& out,
                        std::string_view where);

}  // namespace tildefmt::cli
