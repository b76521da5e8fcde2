#include "cli/call.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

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

CallOutcome format_call(Runtime& rt, const Value& control, std::span<const Value> args,
                        std::string_view where) {
  std::vector<Value> call;
  call.reserve(args.size() + 2);
  call.push_back(Value::boolean(true));
  call.push_back(control);
  call.insert(call.end(), args.begin(), args.end());
  errno = 0;
  try {
    rt.call("format", call);
    force_output(standard_output_port());
    return CallOutcome::ok;
  } catch (const Error& e) {
    if (std::ferror(stdout)) return output_lost(where, errno);
    report(std::string(where) + e.what());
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
