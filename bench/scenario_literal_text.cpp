// A control string of n bytes without directives.

#include "timed_format.hpp"

namespace tildefmt::bench {
namespace {

void tildefmt_row(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  std::string text = literal_text(n);
  Runtime rt = quiet_runtime();
  std::vector<Value> args = format_args(text, {});
  time_format(state, rt, args, text);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void memcpy_row(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  std::string text = literal_text(n);
  // Allocation plus one memcpy: what copying the text costs at least.
  time_reference(state, [&] { return std::string(text.data(), text.size()); });
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(guarded<tildefmt_row>)
    ->Name("S4_literal_text/tildefmt")
    ->RangeMultiplier(4)
    ->Range(1 << 10, 16 << 20);
BENCHMARK(guarded<memcpy_row>)
    ->Name("S4_literal_text/limit_memcpy")
    ->RangeMultiplier(4)
    ->Range(1 << 10, 16 << 20);

}  // namespace
}  // namespace tildefmt::bench
