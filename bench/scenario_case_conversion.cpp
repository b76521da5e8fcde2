// "~:@(~a~)" of an n-character string: the whole text upper-cased.

#include "runtime/chars.hpp"
#include "timed_format.hpp"

namespace tildefmt::bench {
namespace {

std::string upcased(std::string_view text) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The unsigned cast keeps bytes from 0x80 up from turning into negative character codes.
    // Mapping byte by byte keeps the length and suits the ASCII words of lower_text.
    out[i] = static_cast<char>(char_upcase(static_cast<unsigned char>(text[i])));
  }
  return out;
}

void tildefmt_row(benchmark::State& state) {
  std::string text = lower_text(static_cast<std::size_t>(state.range(0)));
  Runtime rt = quiet_runtime();
  std::vector<Value> args = format_args("~:@(~a~)", {make_string(text)});
  // The expected text uses the same char_upcase mapping that the other row times on its own.
  time_format(state, rt, args, upcased(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void char_upcase_row(benchmark::State& state) {
  std::string text = lower_text(static_cast<std::size_t>(state.range(0)));
  // No expected text is passed because upcased itself defines the reference. The input is built
  // outside the callable, which covers only the conversion and its result string.
  time_reference(state, [&] { return upcased(text); });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(guarded<tildefmt_row>)
    ->Name("S6_case_conversion/tildefmt")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000);
BENCHMARK(guarded<char_upcase_row>)
    ->Name("S6_case_conversion/limit_char_upcase")
    ->RangeMultiplier(10)
    ->Range(1000, 1000000);

}  // namespace
}  // namespace tildefmt::bench
