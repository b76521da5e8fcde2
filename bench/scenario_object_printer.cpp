// "~s" of a nested list of n elements.

#include "timed_format.hpp"

namespace tildefmt::bench {
namespace {

void tildefmt_row(benchmark::State& state) {
  Value data = nested_list(static_cast<std::size_t>(state.range(0)));
  Runtime rt = quiet_runtime();
  std::vector<Value> args = format_args("~s", {data});
  // Calling the printer directly on the same data gives the expected text, so the row requires
  // "~s" to agree with write_string byte for byte.
  time_format(state, rt, args, write_string(data));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void write_string_row(benchmark::State& state) {
  Value data = nested_list(static_cast<std::size_t>(state.range(0)));
  // write_string is the reference for the row above, so it runs without an expected text. The
  // nested list is built once, before the callable is handed over.
  time_reference(state, [&] { return write_string(data); });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(guarded<tildefmt_row>)
    ->Name("S5_object_printer/tildefmt")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000);
BENCHMARK(guarded<write_string_row>)
    ->Name("S5_object_printer/limit_write_string")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000);

}  // namespace
}  // namespace tildefmt::bench
