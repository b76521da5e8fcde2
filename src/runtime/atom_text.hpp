#pragma once

#include <string>

#include "tildefmt/value.hpp"

namespace tildefmt::detail {

/// Appends the text of a value that is neither a pair nor a vector: in
/// read syntax when `write` is set, else as `display` shows it.
///
///   std::string s; append_atom_text(s, Value::character(' '), true);  // "#\\space"
void append_atom_text(std::string& out, const Value& v, bool write);

}  // namespace tildefmt::detail
