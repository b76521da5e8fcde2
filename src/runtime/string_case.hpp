#pragma once

#include <cstddef>

#include "runtime/object.hpp"

namespace tildefmt {

enum class CaseConversion : unsigned char { upcase, downcase, capitalize, capitalize_first };

// Appends `count` characters of `in` from `from` to `out`, converted as one
// piece: the capitalising conversions start a fresh word scan here.
void append_converted(detail::String& out, const detail::String& in, std::size_t from, std::size_t count,
                      CaseConversion conversion);

// A new string: the whole of `in` converted.
Value convert_case(const detail::String& in, CaseConversion conversion);

}  // namespace tildefmt
