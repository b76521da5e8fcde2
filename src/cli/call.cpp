#include "cli/call.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tildefmt/error.hpp"
#include "tildefmt/port.hpp"

namespace tildefmt::cli {

void report(std::string_view message) {
  // Through stdio, like the error port, so the formatter's diagnostic and
  // this line reach standard error in the order they were written.
  std::string line = "tildefmt: ";
  line.append(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool format_call(Runtime& rt, const Value& control, std::span<const Value> args, std::string_view where) {
  std::vector<Value> call;
  call.reserve(args.size() + 2);
  call.push_back(Value::boolean(true));
  call.push_back(control);
  call.insert(call.end(), args.begin(), args.end());
  try {
    rt.call("format", call);
    force_output(standard_output_port());
    return true;
  } catch (const Error& e) {
    report(std::string(where) + e.what());
  } catch (const std::exception& e) {
    report(std::string(where) + "internal error: " + e.what());
  }
  // Output that reached standard output before the failure (`~Y` writes
  // straight to the port) still belongs before the next record's.
  std::fflush(stdout);
  return false;
}

}  // namespace tildefmt::cli
