// A report over n records: a title, then one padded line per record with a
// yes/no choice and a three-way choice, lines separated until the data ends.

#include <fmt/format.h>

#include <iterator>

#include "timed_format.hpp"

namespace tildefmt::bench {
namespace {

constexpr std::string_view k_title = "inventory";

// Each pass consumes name, quantity, flag and tier. ~:[ takes its first clause for false, and ~[
// selects by index. ~^ skips the inner ~% after the last record, so the final ~% ends that line.
constexpr std::string_view k_control = "~a~%~{~12a|~6d|~:[--~;ok~]|~[low~;mid~;high~]~^~%~}~%";

std::string hand_written(const std::vector<Record>& rs) {
  // The order must match the clauses of ~[ in k_control; tier indexes this array directly and must
  // be 0, 1 or 2.
  static constexpr std::string_view k_tiers[] = {"low", "mid", "high"};
  std::string out;
  // The inserter refers to the string and not to a position in it, so it stays usable across the
  // push_back calls below.
  auto it = std::back_inserter(out);
  fmt::format_to(it, "{}\n", k_title);
  for (std::size_t i = 0; i < rs.size(); ++i) {
    const Record& r = rs[i];
    // Record 4 becomes "item-4      | 31676|ok|mid".
    fmt::format_to(it, "{:<12}|{:>6}|{}|{}", r.name, r.quantity, r.in_stock ? "ok" : "--", k_tiers[r.tier]);
    // Newlines go only between records. With no records the output is the title line and one empty
    // line, as with the control string.
    if (i + 1 < rs.size()) out.push_back('\n');
  }
  out.push_back('\n');
  return out;
}

void tildefmt_row(benchmark::State& state) {
  auto n = static_cast<std::size_t>(state.range(0));
  std::vector<Record> rs = records(n);
  Runtime rt = quiet_runtime();
  std::vector<Value> args = format_args(k_control, {make_string(k_title), records_list(rs)});
  time_format(state, rt, args, hand_written(rs));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void fmt_loop_row(benchmark::State& state) {
  std::vector<Record> rs = records(static_cast<std::size_t>(state.range(0)));
  time_reference(state, [&] { return hand_written(rs); });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(guarded<tildefmt_row>)->Name("S8_report/tildefmt")->Arg(100)->Arg(10000);
BENCHMARK(guarded<fmt_loop_row>)->Name("S8_report/fmt_loop")->Arg(100)->Arg(10000);

}  // namespace
}  // namespace tildefmt::bench
