// One integer in a short template: "~a items~%" on 42.

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstdio>

#include "timed_format.hpp"

namespace tildefmt::bench {
namespace {

// The shared expected text of all four rows; the newline is what ~% writes.
constexpr std::string_view k_expected = "42 items\n";

void tildefmt_row(benchmark::State& state) {
  Runtime rt = quiet_runtime();
  std::vector<Value> args = format_args("~a items~%", {integer(42)});
  time_format(state, rt, args, k_expected);
}

void fmt_runtime_row(benchmark::State& state) {
  int n = 42;
  // Wrapping the string in fmt::runtime defers parsing to each call, so this row includes that
  // cost.
  time_peer(
      state, [&] { return fmt::format(fmt::runtime("{} items\n"), n); }, k_expected);
}

void fmt_compile_row(benchmark::State& state) {
  int n = 42;
  // FMT_COMPILE turns the format string into formatting code at compile time, leaving only the
  // conversion and the result string for run time.
  time_peer(
      state, [&] { return fmt::format(FMT_COMPILE("{} items\n"), n); }, k_expected);
}

void snprintf_row(benchmark::State& state) {
  int n = 42;
  // Without this the compiler could see that n is 42 and simplify the snprintf call.
  benchmark::DoNotOptimize(n);
  time_peer(
      state,
      [&] {
        // Even the longest int needs only 11 + 7 bytes plus the null, so 32 are enough and the
        // returned length is never that of a truncated text.
        char buf[32];
        int len = std::snprintf(buf, sizeof buf, "%d items\n", n);
        return std::string(buf, static_cast<std::size_t>(len));
      },
      k_expected);
}

BENCHMARK(guarded<tildefmt_row>)->Name("S1_short_template/tildefmt");
BENCHMARK(guarded<fmt_runtime_row>)->Name("S1_short_template/fmt_runtime");
BENCHMARK(guarded<snprintf_row>)->Name("S1_short_template/snprintf");
BENCHMARK(guarded<fmt_compile_row>)->Name("S1_short_template/fmt_compile");

}  // namespace
}  // namespace tildefmt::bench
