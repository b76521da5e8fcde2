// The number directives: integers in a radix with padding, grouping and
// prefix (~D ~B ~O ~X ~R), and the plain decimal text of a number
// (~$ ~E ~F ~G).

#include "runtime/number.hpp"

#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/messages.hpp"
#include "core/output.hpp"
#include "interpreter/handlers.hpp"
#include "render/directive_text.hpp"
#include "render/module_output.hpp"
#include "render/number_text.hpp"
#include "render/padding.hpp"
#include "runtime/fixnum_text.hpp"
#include "runtime/limits.hpp"

namespace tildefmt::handlers {

namespace {

// A fixnum is written by its directive writer while the rendering
// procedure is the built-in one: with no parameters and no modifier the
// text of `number->string`, otherwise, without digit groups, the prefix and
// digits padded after the same checks `format:num->str-padded` and
// `format:pad-str` make, in the same order (so a case left to them fails
// the same way), while the piece can go straight into the buffer.
bool write_plain_fixnum(Run& r, const Value& arg, int radix, std::string_view prefix) {
  Module& m = r.m;
  if (!arg.is_fixnum() || !m.holds_builtin(Global::num_to_str_padded)) return false;
  ModuleOutput out(m);
  if (r.params.empty() && r.modifier == Modifier::none) {
    write_fixnum_text(out, arg.fixnum_value(), radix, {}, Unpadded{});
    return true;
  }
  if (r.modifier == Modifier::colon || r.modifier == Modifier::colon_at ||
      !m.holds_builtin(Global::pad_str) || !appends_directly(m)) {
    return false;
  }
  PadRequest request;
  if (!radix_padding_request(r.params.span(), request)) return false;
  auto pad = [&](std::size_t length) {
    return plan_padding(length, request.truncate, true, request.width, request.minpad, request.padchar);
  };
  write_fixnum_text(out, arg.fixnum_value(), radix, r.modifier == Modifier::at ? prefix : std::string_view(),
                    pad);
  return true;
}

Next radix_directive(Run& r, std::int64_t radix) {
  const std::string_view prefix = radix_prefix(static_cast<int>(radix));
  Value arg = r.next_arg();
  if (write_plain_fixnum(r, arg, static_cast<int>(radix), prefix)) return Next::text;
  out_str(r.m, call_num_to_str_padded(r.m, r.modifier, arg, r.params.span(), Value::fixnum(radix), prefix));
  return Next::text;
}

}  // namespace

Next d_directive(Run& r) { return radix_directive(r, 10); }

Next b_directive(Run& r) { return radix_directive(r, 2); }

Next o_directive(Run& r) { return radix_directive(r, 8); }

Next x_directive(Run& r) { return radix_directive(r, 16); }

// The first parameter is the radix; the rendering parameters follow it.
// There is no form without a radix, so the check comes before the argument.
Next r_directive(Run& r) {
  if (r.params.empty()) r.positional_error(msg::r_not_implemented);
  Value arg = r.next_arg();
  std::span<const Value> params = r.params.span();
  out_str(r.m, call_num_to_str_padded(r.m, r.modifier, arg, params.subspan(1), params[0], "#r"));
  return Next::text;
}

// Parameters and modifiers are not looked at; a value that is not a number
// is refused by `number->string` as a host error.
Next plain_number(Run& r) {
  Value arg = r.next_arg();
  Value text = number_to_string(arg);
  if (!arg.is_fixnum()) r.m.charge_work(limits::k_digit_work * string_length(text));
  out_str(r.m, text);
  return Next::text;
}

}  // namespace tildefmt::handlers
