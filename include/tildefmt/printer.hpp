#pragma once

#include <string>
#include <string_view>

#include "tildefmt/value.hpp"

namespace tildefmt {

/// R7RS `write` text of a value, as UTF-8: strings in quotes with escapes,
/// characters as `#\a`, `#\space`, `#\x7f`. Shared structure that forms a
/// cycle is written with datum labels (`#0=(1 . #0#)`). Never recurses on
/// the C++ stack, so data nested a million levels deep is fine.
///
///   tildefmt::write_string(tildefmt::make_string("a\"b"));  // "\"a\\\"b\""
std::string write_string(const Value& v);

/// R7RS `display` text: as `write_string`, but strings and characters are
/// written as their bare text.
std::string display_string(const Value& v);

/// `pretty-print` layout: the datum on one line when it fits in 79 columns,
/// otherwise broken over lines with the elements aligned; ends with a
/// newline.
std::string pretty_string(const Value& v);

/// Reads exactly one datum in R7RS syntax from UTF-8 text. Anything but
/// one datum (with optional whitespace and comments around it) throws
/// tildefmt::Error naming the position.
///
///   tildefmt::Value v = tildefmt::read("(1 \"two\" #\\3)");
Value read(std::string_view text);

}  // namespace tildefmt
