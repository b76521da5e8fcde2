#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tildefmt/value.hpp"

namespace tildefmt::cli {

// A field of a CSV or separated record as an argument: a field written as a
// number (integer, decimal, rational, exponent: 42, -1.5, 3/4, 6.02e23) is
// that number, every other field a string; with `as_string` it is always
// the string.
//
//   field_value("-7", false)   // the exact integer -7
//   field_value("007", true)   // the string "007"
//   field_value("1,5", false)  // the string "1,5"
Value field_value(std::string_view text, bool as_string);

// Splits `line` at every occurrence of `separator` (no quoting).
void split_fields(std::string_view line, std::string_view separator, std::vector<std::string>& fields);

}  // namespace tildefmt::cli
