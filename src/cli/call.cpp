#include "cli/call.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/pointer.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/port.hpp"

namespace tildefmt::cli {

namespace {

// Once a write of standard output failed, stdio keeps the error flag set;
// every later record would fail the same way.
CallOutcome output_lost(std::string_view where, int error) {
  std::string message(where);
  message += "error writing standard output";
  if (error != 0) {
    message += ": ";
    message += std::strerror(error);
  }
  report(message);
  return CallOutcome::output_lost;
}

// The formatter's diagnostic reads "FORMAT: MESSAGE, POS: "MARKED", ARGS:
// ..." when it has a position, MARKED being the control string that was
// running with "<--" at the place. That string is the file's text, or for a
// clause, body or iteration a piece cut out of it; an indirect string from
// the arguments is not in the file and gets no line of its own.
void point_at_error(const Control& control) {
  static constexpr std::string_view k_head = "FORMAT: ";
  static constexpr std::string_view k_pos = ", POS: \"";
  static constexpr std::string_view k_mark = "<--";
  static constexpr std::string_view k_args = "\", ARGS: ";
  const std::string& d = *control.diagnostic;
  const std::size_t head = d.find(k_head);
  if (head == std::string::npos) return;
  const std::size_t from = head + k_head.size();
  const std::size_t pos = d.find(k_pos, from);
  std::string out;
  if (pos == std::string::npos) {
    std::size_t end = d.find(", ARGS: ", from);
    out = control.file_name + ": " + d.substr(from, end == std::string::npos ? end : end - from) + "\n";
  } else {
    const std::string message = d.substr(from, pos - from);
    const std::size_t marked = pos + k_pos.size();
    const std::size_t mark = d.find(k_mark, marked);
    const std::size_t args = mark == std::string::npos ? mark : d.find(k_args, mark + k_mark.size());
    if (args == std::string::npos) return;
    const std::string before = d.substr(marked, mark - marked);
    const std::string piece = before + d.substr(mark + k_mark.size(), args - mark - k_mark.size());
    const std::size_t at = piece == control.text ? 0 : control.text.find(piece);
    if (at == std::string::npos) {
      out = control.file_name + ": " + message + " (in a control string that is not in the file)\n";
    } else {
      out = pointed_message(control.file_name, control.text, at + before.size(), message);
    }
  }
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void report(std::string_view message) {
  // Through stdio, like the error port, so the formatter's diagnostic and
  // this line reach standard error in the order they were written.
  std::string line = "tildefmt: ";
  line.append(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

CallOutcome format_call(Runtime& rt, const Control& control, std::span<const Value> args,
                        std::string_view where) {
  std::vector<Value> call;
  call.reserve(args.size() + 2);
  call.push_back(Value::boolean(true));
  call.push_back(control.value);
  if (control.diagnostic) control.diagnostic->clear();
  call.insert(call.end(), args.begin(), args.end());
  errno = 0;
  try {
    rt.call("format", call);
    force_output(standard_output_port());
    return CallOutcome::ok;
  } catch (const Error& e) {
    if (std::ferror(stdout)) return output_lost(where, errno);
    report(std::string(where) + e.what());
    if (control.diagnostic) point_at_error(control);
  } catch (const std::exception& e) {
    if (std::ferror(stdout)) return output_lost(where, errno);
    report(std::string(where) + "internal error: " + e.what());
  }
  // Output that reached standard output before the failure (`~Y` writes
  // straight to the port) still belongs before the next record's.
  if (std::fflush(stdout) != 0) return output_lost(where, errno);
  return CallOutcome::failed;
}

}  // namespace tildefmt::cli
