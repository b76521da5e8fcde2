// Number rendering: `format:num->str-padded`, the text of the radix
// directives with digit grouping, radix prefix and padding.

#include "render/number_text.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/builtins.hpp"
#include "core/error.hpp"
#include "core/messages.hpp"
#include "interpreter/arg_list.hpp"
#include "render/padding.hpp"
#include "runtime/number.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {

namespace {

using detail::String;

bool groups(Modifier m) { return m == Modifier::colon || m == Modifier::colon_at; }
bool prefixes(Modifier m) { return m == Modifier::at || m == Modifier::colon_at; }

// The digits per group: a positive integer, saturated, since a width beyond
// the digit count only means one group. Zero or less has no sound grouping.
std::size_t comma_width(Module& m, const Value* param) {
  if (!param) return 3;
  if (!is_integer(*param) || is_negative(*param) || is_zero(*param)) {
    raise_format_error(m, msg::comma_width_not_positive);
  }
  return static_cast<std::size_t>(saturated_int64(*param));
}

// The text of an integer with `separator` between groups of `width` digits
// counted from the right, built in one pass. A sign stays in front of the
// groups and the trailing point of an inexact integer after them; an
// inexact integer written with an exponent is left as it is, and so is a
// text with no more than one group.
Value grouped(const Value& digits, bool inexact, char32_t separator, std::size_t width) {
  const String& text = *detail::as<String>(digits);
  const std::size_t size = text.size();
  std::size_t begin = size > 0 && (text.at(0) == U'-' || text.at(0) == U'+') ? 1 : 0;
  std::size_t end = size;
  if (inexact) {
    for (std::size_t i = 0; i < size; ++i) {
      if (text.at(i) == U'e') return digits;
    }
    if (end > begin && text.at(end - 1) == U'.') --end;
  }
  const std::size_t count = end - begin;
  if (count <= width) return digits;
  const std::size_t first = count % width == 0 ? width : count % width;
  Value result = detail::new_string(size + count / width);
  String& out = *detail::as<String>(result);
  out.append(text, 0, begin + first);
  for (std::size_t i = begin + first; i < end; i += width) {
    out.push_back(separator);
    out.append(text, i, width);
  }
  out.append(text, end, size - end);
  return result;
}

Value render_number(Module& m, Modifier modifier, const Value& number, std::span<const Value> params,
                    const Value& radix, const String& prefix) {
  if (!number.is_number()) raise_format_error(m, msg::not_a_number);
  Value digits = number_to_string(number, radix);
  if (params.empty() && modifier == Modifier::none) return digits;

  const Value* mincol = param_at(params, 0);
  Value padchar = param_at(params, 1) ? code_to_char(params[1]) : Value::character(U' ');
  Value commachar = param_at(params, 2) ? code_to_char(params[2]) : Value::character(U',');

  Value text = digits;
  if (groups(modifier) && is_integer(number)) {
    std::size_t width = comma_width(m, param_at(params, 3));
    text = grouped(digits, !is_exact(number), commachar.char_value(), width);
  }
  if (prefixes(modifier)) {
    const String& body = *detail::as<String>(text);
    Value joined = detail::new_string(prefix.size() + body.size());
    detail::as<String>(joined)->append(prefix);
    detail::as<String>(joined)->append(body);
    text = joined;
  }

  Value column = mincol ? *mincol : Value::fixnum(0);
  if (!column.is_number()) {
    throw Error("format:num->str-padded: column width is not a number: " + write_string(column));
  }
  return call_pad_str(m, text, is_negative(column), true, absolute(column), Value::fixnum(0), padchar);
}

Modifier modifier_of(const Value& v) {
  if (v.is_false()) return Modifier::none;
  for (Modifier m : {Modifier::at, Modifier::colon, Modifier::colon_at}) {
    if (eq(v, modifier_value(m))) return m;
  }
  throw Error("format:num->str-padded: not a modifier: " + write_string(v));
}

}  // namespace

Value modifier_value(Modifier m) {
  static const Value at = symbol("at");
  static const Value colon = symbol("colon");
  static const Value colon_at = symbol("colon-at");
  switch (m) {
    case Modifier::none: return Value::boolean(false);
    case Modifier::at: return at;
    case Modifier::colon: return colon;
    case Modifier::colon_at: return colon_at;
  }
  return Value::boolean(false);
}

Value num_to_str_padded(Module& m, Modifier modifier, const Value& number, std::span<const Value> params,
                        const Value& radix, std::string_view prefix) {
  String p;
  p.append_latin1(prefix);
  return render_number(m, modifier, number, params, radix, p);
}

Value call_num_to_str_padded(Module& m, Modifier modifier, const Value& number, std::span<const Value> params,
                             const Value& radix, std::string_view prefix) {
  if (m.holds_builtin(Global::num_to_str_padded))
    return num_to_str_padded(m, modifier, number, params, radix, prefix);
  return m.apply(m.global(Global::num_to_str_padded),
                 {modifier_value(modifier), number, list(params), radix, detail::latin1_string(prefix)});
}

namespace builtins {

Value format_num_to_str_padded(Module& m, Args a) {
  Modifier modifier = modifier_of(a[0]);
  std::size_t n = proper_list_length(a[2]);
  if (n == SIZE_MAX) throw Error("format:num->str-padded: not a proper list: " + write_string(a[2]));
  std::vector<Value> params;
  params.reserve(n);
  for (Value p = a[2]; p.is_pair(); p = cdr(p)) params.push_back(car(p));
  if (!a[4].is_string()) throw Error("format:num->str-padded: prefix is not a string: " + write_string(a[4]));
  return render_number(m, modifier, a[1], params, a[3], *detail::as<String>(a[4]));
}

}  // namespace builtins
}  // namespace tildefmt
