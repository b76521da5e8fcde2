#pragma once

#include <cstdint>
#include <optional>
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
// The one padding decision, on numbers already checked: a text that does
// not fit is cut to `width` - 1 characters and a mark when truncating (then
// `width` >= 1), and otherwise gets `minpad` pad characters; a text that
// fits is padded to `width`. Both plan_padding and SettledPadding decide
// through it.
inline PadPlan decide_padding(bool fits, std::size_t length, bool truncate, bool pad_left, std::size_t width,
                              std::size_t minpad, char32_t padchar) noexcept {
  PadPlan plan;
  plan.left = pad_left;
  plan.padchar = padchar;
  if (truncate && !fits) {
    plan.cut = true;
    plan.keep = width - 1;
  } else {
    plan.count = fits ? width - length : minpad;
  }
  return plan;
}
void write_padded(detail::String& out, const detail::String& text, const PadPlan& plan);
// The length of a text of `length` characters fitted as `plan` says.
inline std::size_t padded_length(std::size_t length, const PadPlan& plan) noexcept {
  return plan.cut ? plan.keep + 1 : length + plan.count;
}

// The pieces of a text of `length` characters fitted as `plan` says, in
// order: `fill(c, n)` for n pad (or cut mark) characters, `part(from, count)`
// for the part of the text that is kept.
template <typename Fill, typename Part>
void lay_out_padded(std::size_t length, const PadPlan& plan, Fill&& fill, Part&& part) {
  if (plan.cut) {
    if (plan.left) {
      fill(U'<', 1);
      part(length - plan.keep, plan.keep);
    } else {
      part(0, plan.keep);
      fill(U'>', 1);
    }
    return;
  }
  if (plan.left) fill(plan.padchar, plan.count);
  part(0, length);
  if (!plan.left) fill(plan.padchar, plan.count);
}

// The arguments `format:obj->str-padded` hands to `format:pad-str` for a
// non-empty parameter list (mincol, colinc, minpad, padchar).
struct PadRequest {
  bool truncate = false;
  Value width;
  Value minpad;
  Value padchar;
};
PadRequest padding_request(std::span<const Value> params);

// The padding `format:num->str-padded` asks for its parameters (mincol,
// padchar, commachar), checked in its order: false when mincol is no
// number; an invalid character code throws tildefmt::Error. The radix
// directives pad on the left with no minpad.
bool radix_padding_request(std::span<const Value> params, PadRequest& request);

// A request whose numbers were decoded once, for a text padded again and
// again: plan() decides what plan_padding decides, checking nothing but the
// text's length. settle() gives nothing when some value of the request
// would need plan_padding's own checks.
struct SettledPadding {
  bool truncate = false;
  bool pad_left = false;
  std::size_t width = 0;
  std::size_t minpad = 0;
  char32_t padchar = U' ';

  static std::optional<SettledPadding> settle(const PadRequest& request, bool pad_left);
  // Nothing when the padded text would pass the string limit (plan_padding
  // refuses it).
  std::optional<PadPlan> plan(std::size_t length) const;
};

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
