#pragma once

// Printing Values with {fmt}. Include this header where {fmt} is available;
// it includes <fmt/format.h>.
//
//   fmt::format("{} {:s}", tildefmt::make_string("a"), tildefmt::make_string("a"));  // a "a"
//
// `{}` writes the display text (as `~a`), `{:s}` the read syntax (as `~s`).

#include <fmt/format.h>

#include <string>

#include "tildefmt/printer.hpp"
#include "tildefmt/value.hpp"

template <>
struct fmt::formatter<tildefmt::Value> {
  bool read_syntax = false;
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == 's') {
      read_syntax = true;
      ++it;
    }
    if (it != ctx.end() && *it != '}') throw fmt::format_error("tildefmt::Value: only {} and {:s}");
    return it;
  }
  template <typename Context>
  auto format(const tildefmt::Value& v, Context& ctx) const {
    std::string text = read_syntax ? tildefmt::write_string(v) : tildefmt::display_string(v);
    return std::copy(text.begin(), text.end(), ctx.out());
  }
};
