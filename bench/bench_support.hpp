#pragma once

// Inputs shared by the benchmarks and the memory probe. Everything here is
// built before any timing starts.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tildefmt/tildefmt.hpp"

namespace tildefmt::bench {

// A Runtime whose error port is a string port, so a scenario that fails
// reports through its error row instead of flooding the terminal.
Runtime quiet_runtime();

// The arguments of `(format #f CONTROL ARGS...)`, ready for rt.call.
std::vector<Value> format_args(std::string_view control, std::vector<Value> args);

// The list (0 1 ... n-1) and the same integers as a vector.
Value integer_list(std::size_t n);
std::vector<int> integers(std::size_t n);

// A list of n elements in groups of ten: ((0 1 2 3 4 5 6 7 "text" sym) ...),
// so the printer meets nesting, integers, strings and symbols.
Value nested_list(std::size_t n);

// n characters of lower-case words separated by blanks.
std::string lower_text(std::size_t n);

// n bytes of literal text without a tilde.
std::string literal_text(std::size_t n);

// An exact integer with `digits` decimal digits, and its digits as text.
Value big_integer(std::size_t digits);
std::string big_integer_digits(std::size_t digits);

// `digits` grouped by commas in threes from the right: "1,234,567".
std::string group_thousands(std::string_view digits);

// One line of the report scenario.
struct Record {
  std::string name;
  int quantity;
  bool in_stock;
  int tier;  // 0, 1 or 2
};
std::vector<Record> records(std::size_t n);
// The records as one flat list: name quantity flag tier name quantity ...
Value records_list(const std::vector<Record>& rs);

// Where two texts first differ, for error rows: "at 12 of 40/41: ...".
std::string describe_mismatch(std::string_view got, std::string_view expected);

}  // namespace tildefmt::bench
