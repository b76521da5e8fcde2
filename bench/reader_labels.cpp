// Reading data with datum labels, for every shape of labels: the time per
// label should stay flat as n grows (reading is linear in the text).
//
//   nested   #0=(#1=(... #1#) #0#): each label referenced inside its own
//            datum, under all the others (16,000 levels are 234 KB)
//   flat     (#0=(a . #0#) #1=(a . #1#) ...): n separate cycles
//   outer    #0=(#1=(#0#) #2=(#0#) ...): n labels referring to an
//            unfinished outer one
//
//   tildefmt_bench_reader [--benchmark_filter=nested]

#include <benchmark/benchmark.h>

#include <string>

#include "tildefmt/printer.hpp"
#include "tildefmt/value.hpp"

namespace {

std::string nested_labels(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "#" + std::to_string(i) + "=(";
  text += "x";
  for (int i = n - 1; i >= 0; --i) text += " #" + std::to_string(i) + "#)";
  return text;
}

std::string flat_labels(int n) {
  std::string text = "(";
  for (int i = 0; i < n; ++i) text += "#" + std::to_string(i) + "=(a . #" + std::to_string(i) + "#) ";
  return text + ")";
}

std::string outer_labels(int n) {
  std::string text = "#0=(";
  for (int i = 1; i <= n; ++i) text += "#" + std::to_string(i) + "=(#0#) ";
  return text + ")";
}

template <std::string (*Make)(int)>
void read_labels(benchmark::State& state) {
  const std::string text = Make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tildefmt::Value v = tildefmt::read(text);
    tildefmt::break_cycles(v);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(read_labels<nested_labels>)
    ->Name("nested")
    ->Arg(1000)
    ->Arg(16000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_labels<flat_labels>)
    ->Name("flat")
    ->Arg(1000)
    ->Arg(16000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_labels<outer_labels>)
    ->Name("outer")
    ->Arg(1000)
    ->Arg(16000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
