#pragma once

#include <span>
#include <string_view>

#include "core/module.hpp"
#include "tildefmt/detail/directive.hpp"

namespace tildefmt {

// The modifier of a directive as a Scheme value: #f, at, colon, colon-at.
Value modifier_value(Modifier m);

// `format:num->str-padded`: a number in `radix` with grouping (colon),
// prefix (at) and padding from `params` (mincol, padchar, commachar,
// commawidth). A sign and the point of an inexact integer stay out of the
// groups. Errors go through format:error ("argument not a number", a comma
// width that is not a positive integer) or throw tildefmt::Error for host
// failures (a radix number->string refuses, an invalid character code, a
// mincol that is not a number).
Value num_to_str_padded(Module& m, Modifier modifier, const Value& number, std::span<const Value> params,
                        const Value& radix, std::string_view prefix);

// The prefix the `@` forms of ~D ~B ~O ~X write: "#d", "#b", "#o", "#x".
std::string_view radix_prefix(int radix);

// Calls `format:num->str-padded` through its global binding.
Value call_num_to_str_padded(Module& m, Modifier modifier, const Value& number, std::span<const Value> params,
                             const Value& radix, std::string_view prefix);

}  // namespace tildefmt
