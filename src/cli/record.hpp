#pragma once

#include <string_view>
#include <vector>

#include "tildefmt/value.hpp"

namespace tildefmt::cli {

// The data written on one record line, in order: zero or more data
// separated by whitespace, with comments allowed. Throws tildefmt::Error
// with the reader's message when the line is not a sequence of data.
//
//   read_record("1 \"two\" (3)")  // {1, "two", (3)}
std::vector<Value> read_record(std::string_view line);

}  // namespace tildefmt::cli
