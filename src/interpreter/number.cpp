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
#include "render/number_text.hpp"
#include "render/padding.hpp"
#include "runtime/fixnum_text.hpp"
#include "runtime/limits.hpp"

namespace tildefmt::handlers {

namespace {

// A fixnum with padding and perhaps a prefix, but no grouping, written
// straight into the output while rendering, padding and output are the
// built-in ones. The parameters are checked as `format:num->str-padded`
// checks them, in the same order, and the text is the same.
bool write_padded_fixnum(Run& r, std::string_view digits, std::string_view prefix) {
  Module& m = r.m;
  if (r.modifier == Modifier::colon || r.modifier == Modifier::colon_at ||
      !m.holds_builtin(Global::pad_str)) {
    return false;
  }
  PadRequest request;
  if (!radix_padding_request(r.params.span(), request)) return false;
  detail::String text;
  if (r.modifier == Modifier::at) text.append_latin1(prefix);
  text.append_latin1(digits);
  PadPlan plan =
      plan_padding(text.size(), request.truncate, true, request.width, request.minpad, request.padchar);
  detail::String* out = direct_buffer(m, padded_length(text.size(), plan));
  if (out == nullptr) return false;
  write_padded(*out, text, plan);
  return true;
}

// With no parameters and no modifier the text is exactly `number->string`
// of the argument; for a fixnum it is written without an intermediate
// string while the rendering procedure is the built-in one.
bool write_plain_fixnum(Run& r, const Value& arg, int radix, std::string_view prefix) {
  if (!arg.is_fixnum() || !r.m.holds_builtin(Global::num_to_str_padded)) return false;
  char digits[k_max_fixnum_text];
  char* end = write_fixnum(digits, arg.fixnum_value(), radix);
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  if (r.params.empty() && r.modifier == Modifier::none) {
    out_latin1(r.m, text);
    return true;
  }
  return write_padded_fixnum(r, text, prefix);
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
