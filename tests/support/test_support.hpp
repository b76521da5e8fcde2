#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tildefmt/tildefmt.hpp"

namespace tildefmt::testing {

// What one `format` call did: its result (as `write` text, or the bare text
// of a string result), what reached the error port, and the host error's
// message if one was signalled.
struct Outcome {
  bool ok = false;
  std::string output;      // the string result's text, or "#t" etc.
  std::string diagnostic;  // everything written to the error port
  std::string error;       // host error message, empty when none
};

// Reads `args_data` as a sequence of data ("1 \"x\" (a b)") with
// tildefmt::read and calls (format DESTINATION CONTROL ARGS...) with a
// string port as the error port. `destination` defaults to #f.
Outcome run_format(Runtime& rt, std::string_view control, std::string_view args_data = "",
                   const Value& destination = Value::boolean(false));

// One call of a table: control string, arguments as data, and the expected
// output (in the output tables) or the diagnostic's message with its
// position (in the error tables; the support adds the "FORMAT: " prefix and
// the ", ARGS: (...)" tail from the call's arguments).
struct FormatCase {
  const char* control;
  const char* args;
  std::string expected;
};

// Each call succeeds with its expected output and writes no diagnostic.
void expect_outputs(Runtime& rt, const std::vector<FormatCase>& cases);
// Each call fails with the host error after writing its expected
// diagnostic: "FORMAT: MESSAGE, ARGS: (#f CONTROL ARGS...)" and a newline.
void expect_diagnostics(Runtime& rt, const std::vector<FormatCase>& cases);

// A control string of `depth` nested conditionals, each choosing the clause
// that holds the next one, around an "x": it writes "x" in `depth` + 1 runs.
std::string nested_conditionals(int depth);

// The list 0, 1, ..., lead + loop - 1 whose last pair runs back to the
// pair of `lead` (break its cycle when done), and the element that the
// i-th step of a walk round it takes.
Value circular_list(std::size_t lead, std::size_t loop);
std::int64_t circular_list_element(std::size_t i, std::size_t lead, std::size_t loop);

// The data of `text` as a vector: each datum read in turn.
std::vector<Value> read_all(std::string_view text);

// The diagnostic line that `format:error` writes for `message` (already
// rendered) when the call's arguments render as `args_text`.
std::string diagnostic_line(std::string_view message, std::string_view args_text);

}  // namespace tildefmt::testing
