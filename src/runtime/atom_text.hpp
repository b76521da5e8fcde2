#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tildefmt/value.hpp"

namespace tildefmt::detail {

/// Appends the text of a value that is neither a pair nor a vector: in
/// read syntax when `write` is set, else as `display` shows it.
///
///   std::string s; append_atom_text(s, Value::character(' '), true);  // "#\\space"
void append_atom_text(std::string& out, const Value& v, bool write);

/// Appends the text of any value, as write_string or display_string, and
/// stops once `out` is longer than `max_bytes` (returning false; what was
/// appended by then is a truncated text). Checked at each atom and bracket.
bool append_datum_within_limit(std::string& out, const Value& v, bool write, std::size_t max_bytes);

/// As above with the string limit; past it, throws
/// "WHO: the printed text exceeds the limit of N bytes" (WHO is `write` or
/// `display`).
void append_datum(std::string& out, const Value& v, bool write);

/// The pretty_string layout of `v`, or nothing when it would be longer
/// than `max_bytes`.
std::optional<std::string> pretty_string_within(const Value& v, std::size_t max_bytes);

/// Throws the error above for the printer `who`.
[[noreturn]] void printed_text_too_long(const char* who);

}  // namespace tildefmt::detail
