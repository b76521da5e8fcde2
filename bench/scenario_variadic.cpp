// The variadic C++ calls on C++ values, beside {fmt} doing the same work:
// the rows S1v to S4v are S1 to S4 through tildefmt::format, S9 appends to a
// reused string, S10 uses a literal checked at compile time.

#include <fmt/compile.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <iterator>
#include <string>
#include <vector>

#include "tildefmt/format.hpp"
#include "timed_format.hpp"

namespace tildefmt::bench {
namespace {

// Checks one untimed call of `render` against `expected`, then times it.
template <typename Render>
void time_variadic(benchmark::State& state, Render&& render, std::string_view expected) {
  // The check runs before the loop, so a mismatch turns the row into an error row and no time is
  // reported.
  time_peer(state, std::forward<Render>(render), expected);
}

constexpr std::string_view k_items = "42 items\n";

void s1_tildefmt(benchmark::State& state) {
  // Held in a std::string and passed through runtime(), the control string gets no compile-time
  // check, unlike the literal in s10_tildefmt.
  std::string control = "~a items~%";
  int n = 42;
  // Hides the value 42 from the optimiser, which could otherwise fold part of the formatting into
  // a constant.
  benchmark::DoNotOptimize(n);
  time_variadic(
      state, [&] { return tildefmt::format(tildefmt::runtime(control), n); }, k_items);
}

void s1_fmt_runtime(benchmark::State& state) {
  int n = 42;
  benchmark::DoNotOptimize(n);
  time_peer(
      state, [&] { return fmt::format(fmt::runtime("{} items\n"), n); }, k_items);
}

// "name" is padded on the right to 10 columns, 1234567 on the left to 8, and 255 is ff in
// hexadecimal, filled with zeros to 5: 000ff.
constexpr std::string_view k_row = "name      | 1234567|000ff\n";

void s2_tildefmt(benchmark::State& state) {
  std::string control = "~10a|~8d|~5,'0x~%";
  std::string name = "name";
  int count = 1234567;
  int mask = 255;
  time_variadic(
      state, [&] { return tildefmt::format(tildefmt::runtime(control), name, count, mask); }, k_row);
}

void s2_fmt_runtime(benchmark::State& state) {
  std::string name = "name";
  int count = 1234567;
  int mask = 255;
  time_peer(
      state, [&] { return fmt::format(fmt::runtime("{:<10}|{:>8}|{:0>5x}\n"), name, count, mask); }, k_row);
}

void s3_tildefmt(benchmark::State& state) {
  std::vector<int> v = integers(static_cast<std::size_t>(state.range(0)));
  // ~^ leaves the iteration when no items remain, so the separator is not written after the last
  // one: 1, 2, 3 gives "1, 2, 3".
  std::string control = "~{~a~^, ~}";
  // The joined text is built once, as an argument, before timing starts.
  time_variadic(
      state, [&] { return tildefmt::format(tildefmt::runtime(control), v); },
      fmt::format("{}", fmt::join(v, ", ")));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void s3_fmt_join(benchmark::State& state) {
  std::vector<int> v = integers(static_cast<std::size_t>(state.range(0)));
  // Needs no check of its own: this expression is what s3_tildefmt compares its output with.
  time_reference(state, [&] { return fmt::format("{}", fmt::join(v, ", ")); });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void s4_tildefmt(benchmark::State& state) {
  std::string text = literal_text(static_cast<std::size_t>(state.range(0)));
  // The text is both control string and expected output, which only works while literal_text
  // yields no tilde directives.
  time_variadic(
      state, [&] { return tildefmt::format(tildefmt::runtime(text)); }, text);
  // Counts range(0) bytes per call, so the rate is right only if the text has exactly that length.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void s4_memcpy(benchmark::State& state) {
  std::string text = literal_text(static_cast<std::size_t>(state.range(0)));
  // Building a string by plain copy is the floor for any formatter that returns the text
  // unchanged.
  time_reference(state, [&] { return std::string(text.data(), text.size()); });
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Appending into one string that keeps its capacity: the string is cleared
// before each call, and its text is what the call returns for the check.
void s9_tildefmt(benchmark::State& state) {
  std::string out;
  int n = 42;
  benchmark::DoNotOptimize(n);
  time_variadic(
      state,
      [&]() -> const std::string& {
        // Without this the text would grow with each call and the check would cover only the
        // first. The timing loop copies the returned reference into a new string, so both S9 rows
        // include that copy.
        out.clear();
        tildefmt::format_to(out, "~a items~%", n);
        return out;
      },
      k_items);
}

void s9_fmt_format_to(benchmark::State& state) {
  std::string out;
  int n = 42;
  benchmark::DoNotOptimize(n);
  time_peer(
      state,
      [&]() -> const std::string& {
        out.clear();
        // The runtime() wrapper makes {fmt} parse the format string on every call.
        fmt::format_to(std::back_inserter(out), fmt::runtime("{} items\n"), n);
        return out;
      },
      k_items);
}

void s10_tildefmt(benchmark::State& state) {
  int n = 42;
  benchmark::DoNotOptimize(n);
  time_variadic(
      state, [&] { return tildefmt::format("~a items~%", n); }, k_items);
}

void s10_fmt_compile(benchmark::State& state) {
  int n = 42;
  benchmark::DoNotOptimize(n);
  // FMT_COMPILE processes the format string at compile time, so no parsing is left for the loop.
  time_peer(
      state, [&] { return fmt::format(FMT_COMPILE("{} items\n"), n); }, k_items);
}

BENCHMARK(guarded<s1_tildefmt>)->Name("S1v_short_template_variadic/tildefmt");
BENCHMARK(guarded<s1_fmt_runtime>)->Name("S1v_short_template_variadic/fmt_runtime");
BENCHMARK(guarded<s2_tildefmt>)->Name("S2v_padded_row_variadic/tildefmt");
BENCHMARK(guarded<s2_fmt_runtime>)->Name("S2v_padded_row_variadic/fmt_runtime");
// Runs at two sizes, 1000 and 1000000 items.
BENCHMARK(guarded<s3_tildefmt>)
    ->Name("S3v_joined_list_variadic/tildefmt")
    ->RangeMultiplier(1000)
    ->Range(1000, 1000000);
BENCHMARK(guarded<s3_fmt_join>)
    ->Name("S3v_joined_list_variadic/fmt_join")
    ->RangeMultiplier(1000)
    ->Range(1000, 1000000);
// Runs at eight sizes, from 1 KiB to 16 MiB, each four times the last.
BENCHMARK(guarded<s4_tildefmt>)
    ->Name("S4v_literal_text_variadic/tildefmt")
    ->RangeMultiplier(4)
    ->Range(1 << 10, 16 << 20);
BENCHMARK(guarded<s4_memcpy>)
    ->Name("S4v_literal_text_variadic/limit_memcpy")
    ->RangeMultiplier(4)
    ->Range(1 << 10, 16 << 20);
BENCHMARK(guarded<s9_tildefmt>)->Name("S9_format_to_append/tildefmt");
BENCHMARK(guarded<s9_fmt_format_to>)->Name("S9_format_to_append/fmt_format_to");
BENCHMARK(guarded<s10_tildefmt>)->Name("S10_compiled_literal/tildefmt");
BENCHMARK(guarded<s10_fmt_compile>)->Name("S10_compiled_literal/fmt_compile");

}  // namespace
}  // namespace tildefmt::bench
