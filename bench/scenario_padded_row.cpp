// A padded row: "~10a|~8d|~5,'0x~%" on "name", 1234567, 255.

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstdio>

#include "timed_format.hpp"

namespace tildefmt::bench {
namespace {

// "name" is filled on the right to 10 columns, 1234567 on the left to 8, and 255 becomes ff with
// zeros up to 5. Each row must produce exactly this text.
constexpr std::string_view k_expected = "name      | 1234567|000ff\n";

struct Row {
  std::string name = "name";
  int count = 1234567;
  unsigned mask = 255;
};

void tildefmt_row(benchmark::State& state) {
  Runtime rt = quiet_runtime();
  Row r;
  std::vector<Value> args =
      format_args("~10a|~8d|~5,'0x~%", {make_string(r.name), integer(r.count), integer(r.mask)});
  time_format(state, rt, args, k_expected);
}

void fmt_runtime_row(benchmark::State& state) {
  Row r;
  // fmt::runtime leaves the format string to be parsed on each call, while the FMT_COMPILE row has
  // it processed at compile time.
  time_peer(
      state, [&] { return fmt::format(fmt::runtime("{:<10}|{:>8}|{:0>5x}\n"), r.name, r.count, r.mask); },
      k_expected);
}

void fmt_compile_row(benchmark::State& state) {
  Row r;
  time_peer(
      state, [&] { return fmt::format(FMT_COMPILE("{:<10}|{:>8}|{:0>5x}\n"), r.name, r.count, r.mask); },
      k_expected);
}

void snprintf_row(benchmark::State& state) {
  Row r;
  // Makes the count opaque to the optimizer, so it cannot be treated as the known constant
  // 1234567.
  benchmark::DoNotOptimize(r.count);
  time_peer(
      state,
      [&] {
        char buf[64];
        // The line is 10 + 1 + 8 + 1 + 5 + 1 = 26 bytes, so it fits the buffer and len is the full
        // length without the null.
        int len = std::snprintf(buf, sizeof buf, "%-10s|%8d|%05x\n", r.name.c_str(), r.count, r.mask);
        return std::string(buf, static_cast<std::size_t>(len));
      },
      k_expected);
}

BENCHMARK(guarded<tildefmt_row>)->Name("S2_padded_row/tildefmt");
BENCHMARK(guarded<fmt_runtime_row>)->Name("S2_padded_row/fmt_runtime");
BENCHMARK(guarded<snprintf_row>)->Name("S2_padded_row/snprintf");
BENCHMARK(guarded<fmt_compile_row>)->Name("S2_padded_row/fmt_compile");

}  // namespace
}  // namespace tildefmt::bench
