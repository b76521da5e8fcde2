#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.hpp"

namespace tildefmt::testing {

// Applies the global `name` to `args` and returns the result, which the
// rendering procedures promise to be a string.
inline std::string call_text(Runtime& rt, std::string_view name, std::vector<Value> args) {
  Value result = rt.call(name, args);
  EXPECT_TRUE(result.is_string()) << name << " returned " << write_string(result);
  return result.is_string() ? string_utf8(result) : std::string();
}

// The message of the tildefmt::Error that applying `name` throws, or
// "no error".
inline std::string call_error(Runtime& rt, std::string_view name, std::vector<Value> args) {
  try {
    rt.call(name, args);
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

// One datum from text.
inline Value datum(std::string_view text) { return read(text); }

}  // namespace tildefmt::testing
