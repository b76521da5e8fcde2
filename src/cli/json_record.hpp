#pragma once

#include <string_view>
#include <vector>

#include "tildefmt/value.hpp"

namespace tildefmt::cli {

// The arguments of one JSON record: a top-level array gives one argument
// per element, any other value is one argument. Values map as SRFI 180 maps
// JSON to Scheme, except that arrays are lists: objects are association
// lists with symbol keys, null the symbol null, true and false #t and #f,
// strings strings, numbers written without fraction or exponent exact
// integers of any size, other numbers inexact reals. Throws tildefmt::Error
// ("json: ... at column N") when the line is not one JSON value.
//
//   json_record(R"([1, "a", {"k": null}])")  // {1, "a", ((k . null))}
std::vector<Value> json_record(std::string_view line);

}  // namespace tildefmt::cli
