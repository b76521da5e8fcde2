// A list of n integers joined by ", " with an iteration.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <charconv>

#include "timed_format.hpp"

namespace tildefmt::bench {
namespace {

// This is the reference for both the tildefmt and the to_chars rows; n = 3 gives "0, 1, 2".
std::string expected_text(std::size_t n) { return fmt::format("{}", fmt::join(integers(n), ", ")); }

// ~^ leaves the iteration once no elements remain, so the separator is not written after the last
// integer.
constexpr std::string_view k_control = "~{~a~^, ~}";

void tildefmt_row(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  Runtime rt = quiet_runtime();
  std::vector<Value> args = format_args(k_control, {integer_list(n)});
  time_format(state, rt, args, expected_text(n));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void fmt_join_row(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  std::vector<int> v = integers(n);
  // The callable evaluates the same expression as expected_text, so there is nothing independent
  // to compare it with; the vector is filled beforehand.
  time_reference(state, [&] { return fmt::format("{}", fmt::join(v, ", ")); });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void to_chars_row(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  std::vector<int> v = integers(n);
  time_peer(
      state,
      [&] {
        std::string out;
        // An int takes at most 11 characters ("-2147483648") and the separator 2, so 13 bytes per
        // element rule out a reallocation while appending.
        out.reserve(v.size() * 13);
        char buf[16];
        for (std::size_t i = 0; i < v.size(); ++i) {
          if (i > 0) out.append(", ");
          // Any int fits the 16-byte buffer, so the error code needs no check. to_chars writes no
          // terminating null; r.ptr marks the end of the digits.
          auto r = std::to_chars(buf, buf + sizeof buf, v[i]);
          out.append(buf, r.ptr);
        }
        return out;
      },
      expected_text(n));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(guarded<tildefmt_row>)->Name("S3_joined_list/tildefmt")->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(guarded<fmt_join_row>)->Name("S3_joined_list/fmt_join")->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(guarded<to_chars_row>)
    ->Name("S3_joined_list/limit_to_chars")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000);

}  // namespace
}  // namespace tildefmt::bench
