#pragma once

#include <cstdint>
#include <span>

#include "core/module.hpp"

namespace tildefmt {

// `format:pad-str`: fits `str` into a column of `width`, with `minpad` pad
// characters when it is wider and not truncated. Arguments outside their
// ranges (a non-string, a negative minpad with a wide text, a non-character
// padchar, a result longer than the string limit) throw tildefmt::Error.
Value pad_str(const Value& str, const Value& truncate, const Value& pad_left, const Value& width,
              const Value& minpad, const Value& padchar);

// What `format:pad-str` decides for a text of `length` characters, after
// the same checks in the same order, so the padded text can be written into
// a new string or straight into the output. Throws what pad-str throws.
struct PadPlan {
  bool cut = false;   // truncated: keep `keep` characters and a mark
  bool left = false;  // pad or mark on the left
  std::size_t keep = 0;
  std::size_t count = 0;  // pad characters to add
  char32_t padchar = U' ';
};
PadPlan plan_padding(std::size_t length, bool truncate, bool pad_left, const Value& width,
                     const Value& minpad, const Value& padchar);
void write_padded(detail::String& out, const detail::String& text, const PadPlan& plan);

// The arguments `format:obj->str-padded` hands to `format:pad-str` for a
// non-empty parameter list (mincol, colinc, minpad, padchar).
struct PadRequest {
  bool truncate = false;
  Value width;
  Value minpad;
  Value padchar;
};
PadRequest padding_request(std::span<const Value> params);

// Calls `format:pad-str` through its global binding.
Value call_pad_str(Module& m, const Value& str, bool truncate, bool pad_left, const Value& width,
                   const Value& minpad, const Value& padchar);

// `format:obj->str-padded` with the option list decoded into flags and the
// parameters as a span. Reaches `obj->string` and `format:pad-str` through
// their bindings.
Value obj_to_str_padded(Module& m, bool pad_left, const Value& obj, bool slashify, bool readproof,
                        std::span<const Value> params);

// Calls `format:obj->str-padded` through its global binding (the direct
// path while it is the built-in one; otherwise with the option and
// parameter lists built).
Value call_obj_to_str_padded(Module& m, bool pad_left, const Value& obj, bool slashify, bool readproof,
                             std::span<const Value> params);

// An integer (exact, or inexact with no fraction) as int64_t, saturated at
// the ends of its range: parameters beyond it exceed every limit anyway.
std::int64_t saturated_int64(const Value& integer);

// `integer->char` on a character-code parameter: throws tildefmt::Error
// for anything but an integer that is a valid code point. An inexact
// integer such as 42. is taken as its value, as counts are.
Value code_to_char(const Value& code);

// Entry `index` of a parameter list, or nothing when the list is shorter or
// the entry is #f (an omitted parameter).
const Value* param_at(std::span<const Value> params, std::size_t index);

}  // namespace tildefmt
