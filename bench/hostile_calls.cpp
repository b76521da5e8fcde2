// How long the calls that try to do unbounded work take before the work
// and output bounds end them, at the library's real limits: each line is
// the wall time of one call and the message it ended with. The figures say
// what the budget of limits.hpp means in time on the machine at hand.
//
//   build/release/bench/tildefmt_bench_hostile

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tildefmt/tildefmt.hpp"

namespace {

using namespace tildefmt;

// Times (format CALL...) in a Runtime that `setup` has prepared.
void time_call(const char* what, const std::function<void(Runtime&)>& setup, const std::vector<Value>& call) {
  Runtime rt;
  rt.set_current_error_port(open_output_string());
  rt.set_current_output_port(open_output_string());
  setup(rt);
  std::string outcome = "completed";
  auto start = std::chrono::steady_clock::now();
  try {
    rt.call("format", call);
  } catch (const Error& e) {
    outcome = e.format_message().value_or(e.what());
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-46s %7.3f s  %s\n", what, seconds, outcome.c_str());
}

void time_call(const char* what, const std::string& control, const std::vector<Value>& args) {
  std::vector<Value> call{open_output_string(), make_string(control)};
  call.insert(call.end(), args.begin(), args.end());
  time_call(
      what, [](Runtime&) {}, call);
}

// A failing call whose format:abort is `format` itself fails again from
// within, to the bound on nested applications; with a failing output hook
// every piece of each diagnostic is written a second time.
void time_abort_recursion(const char* what, bool failing_output) {
  time_call(what,
            [failing_output](Runtime& rt) {
              rt.set("format:abort", rt.get("format"));
              if (failing_output) rt.set("format:out-str", symbol("not-a-procedure"));
            },
            {Value::boolean(false), symbol("not-a-string")});
}

}  // namespace

int main() {
  std::string newlines;
  while (newlines.size() < 90'000) newlines += "~\n    ";
  Value big = read(std::string(100'000, '7'));
  time_call("90 KB of tilde-newlines, ~16000000{", "~16000000{" + newlines + "~}", {list({integer(1)})});
  time_call("~16000000{~-1a~:*~} on a 100,000-digit number", "~16000000{~-1a~:*~}", {list({big})});
  time_call("~16000000{~-1d~:*~} on a 100,000-digit number", "~16000000{~-1d~:*~}", {list({big})});
  time_call("~16000000{~-1s~:*~} on a list of 10^4 symbols", "~16000000{~-1s~:*~}",
            {list({list(std::vector<Value>(10'000, symbol("abcd")))})});
  time_call("~16000000{~y~:*~} on a list of 10^3 symbols", "~16000000{~y~:*~}",
            {list({list(std::vector<Value>(1'000, symbol("abcd")))})});
  time_call("~1073741824%~1073741824%~1073741824%", "~1073741824%~1073741824%~1073741824%", {});
  time_call("~20{~1073741824%~} on (1)", "~20{~1073741824%~}", {list({integer(1)})});
  time_call("~600000000%~600000000%", "~600000000%~600000000%", {});
  time_call("~16000000{x~} on (1)", "~16000000{x~}", {list({integer(1)})});
  time_abort_recursion("format:abort bound to format", false);
  time_abort_recursion("... and format:out-str failing", true);
  return 0;
}
