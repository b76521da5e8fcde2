#pragma once

// The timed loop of every tildefmt row.

#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <string_view>

#include "bench_support.hpp"

namespace tildefmt::bench {

// Times `(format #f control args...)` as prepared in `args`. One untimed
// call first checks the output against `expected`: a row that renders
// wrongly becomes an error row instead of a misleading time.
inline void time_format(benchmark::State& state, Runtime& rt, std::span<const Value> args,
                        std::string_view expected) {
  Value first = rt.call("format", args);
  std::string got = first.is_string() ? string_utf8(first) : std::string("<not a string>");
  if (got != expected) {
    state.SkipWithError(describe_mismatch(got, expected).c_str());
    return;
  }
  for (auto _ : state) {
    Value out = rt.call("format", args);
    benchmark::DoNotOptimize(out.bits());
  }
}

// Times the row whose output is the scenario's expected text (the other
// rows are checked against it). `render` returns the complete output as a
// std::string.
template <typename Render>
void time_reference(benchmark::State& state, Render&& render) {
  for (auto _ : state) {
    std::string out = render();
    benchmark::DoNotOptimize(out.data());
  }
}

// Times a peer or limit row after checking one untimed result, so every row
// of a scenario is known to produce the same text.
template <typename Render>
void time_peer(benchmark::State& state, Render&& render, std::string_view expected) {
  std::string first = render();
  if (first != expected) {
    state.SkipWithError(describe_mismatch(first, expected).c_str());
    return;
  }
  time_reference(state, render);
}

// Wraps a row so that a failure while building its input or running it (a
// directive not built yet throws) becomes an error row and the rest of the
// run goes on. Register rows as BENCHMARK(guarded<row>).
template <void (*Row)(benchmark::State&)>
void guarded(benchmark::State& state) {
  try {
    Row(state);
  } catch (const Error& e) {
    std::string why = e.format_message() ? *e.format_message() : e.message();
    state.SkipWithError(why.c_str());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace tildefmt::bench
