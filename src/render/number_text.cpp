// Number rendering: `format:num->str-padded`, the text of the radix
// directives with digit grouping, radix prefix and padding.

#include "render/number_text.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/builtins.hpp"
#include "core/error.hpp"
#include "core/messages.hpp"
#include "render/padding.hpp"
#include "runtime/limits.hpp"
#include "runtime/list_walk.hpp"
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

// The text of the number with its prefix and digit groups, built in one
// pass into one new string. Separators stand between groups of `width`
// digits counted from the right; a sign stays in front of the groups and
// the trailing point of an inexact integer after them, and an inexact
// integer written with an exponent is not grouped.
struct Layout {
  const String* prefix = nullptr;  // null: no prefix
  bool group = false;
  bool inexact = false;
  char32_t separator = U',';
  std::size_t width = 3;
};

// Writes `digits` to `p` with `separator` before every group of `width`
// digits from `begin + first` to `end`; what lies outside is copied as it
// stands. Groups of three, by far the most common, are copied without a
// call per group.
void write_groups(char* p, std::string_view digits, std::size_t begin, std::size_t first, std::size_t end,
                  std::size_t width, char separator) {
  const char* d = digits.data();
  p = std::copy_n(d, begin + first, p);
  std::size_t i = begin + first;
  if (width == 3 && std::endian::native == std::endian::little) {
    // Each group is the four bytes before its end with the first one (a
    // digit already written, or the sign) replaced by the separator.
    for (; i < end; i += 3, p += 4) {
      std::uint32_t word;
      std::memcpy(&word, d + i - 1, 4);
      word = (word & 0xFFFFFF00U) | static_cast<unsigned char>(separator);
      std::memcpy(p, &word, 4);
    }
  } else {
    for (; i < end; i += width) {
      *p++ = separator;
      p = std::copy_n(d + i, width, p);
    }
  }
  std::copy(digits.begin() + static_cast<std::ptrdiff_t>(end), digits.end(), p);
}

std::string grouped_digits(std::string_view digits, std::size_t begin, std::size_t first, std::size_t end,
                           std::size_t width, char separator) {
  const std::size_t separators = (end - begin - first) / width;
  std::string grouped(digits.size() + separators, '\0');
  write_groups(grouped.data(), digits, begin, first, end, width, separator);
  return grouped;
}

Value laid_out(std::string_view digits, const Layout& layout) {
  const std::size_t size = digits.size();
  const std::size_t begin = size > 0 && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
  std::size_t end = size;
  bool group = layout.group;
  if (group && layout.inexact) {
    if (digits.find('e') != std::string_view::npos) group = false;
    if (end > begin && digits[end - 1] == '.') --end;
  }
  const std::size_t count = end - begin;
  const std::size_t width = layout.width;
  if (count <= width) group = false;
  const std::size_t prefix_size = layout.prefix ? layout.prefix->size() : 0;
  const std::size_t separators = group ? (count - 1) / width : 0;
  Value result = detail::new_string(prefix_size + size + separators);
  String& out = *detail::as<String>(result);
  if (layout.prefix) out.append(*layout.prefix);
  if (!group) {
    out.append_latin1(digits);
    return result;
  }
  const std::size_t first = count % width == 0 ? width : count % width;
  if (layout.separator > 0xFF) {
    out.append_latin1(digits.substr(0, begin + first));
    for (std::size_t i = begin + first; i < end; i += width) {
      out.push_back(layout.separator);
      out.append_latin1(digits.substr(i, width));
    }
    out.append_latin1(digits.substr(end));
    return result;
  }
  // The usual case, a Latin-1 separator: the groups are written byte-wise
  // straight into the result, sized in advance.
  if (out.is_wide) {
    std::string grouped =
        grouped_digits(digits, begin, first, end, width, static_cast<char>(layout.separator));
    out.append_latin1(grouped);
    return result;
  }
  std::size_t at = out.narrow.size();
  out.narrow.resize(at + size + separators);
  write_groups(out.narrow.data() + at, digits, begin, first, end, width, static_cast<char>(layout.separator));
  return result;
}

// True when `format:pad-str` would hand back an unchanged copy of a text of
// `length` characters: no pad character to add and nothing to cut.
bool padding_changes_nothing(const Value& width, bool truncate, std::size_t length) {
  if (!is_integer(width)) return false;
  const std::int64_t w = saturated_int64(width);
  const auto l = static_cast<std::int64_t>(length);
  return w == l || (!truncate && w < l && w >= 0);
}

Value render_number(Module& m, Modifier modifier, const Value& number, std::span<const Value> params,
                    const Value& radix, const String& prefix) {
  if (!number.is_number()) raise_format_error(m, msg::not_a_number);
  if (!radix.is_fixnum() || radix.fixnum_value() < 2 || radix.fixnum_value() > 36) {
    return number_to_string(number, radix);  // refuses the radix with the host's error
  }
  const std::string digits = number_to_text(number, static_cast<int>(radix.fixnum_value()));
  if (!number.is_fixnum()) m.charge_work(limits::k_digit_work * digits.size());
  if (params.empty() && modifier == Modifier::none) return detail::latin1_string(digits);

  const Value* mincol = param_at(params, 0);
  Value padchar = param_at(params, 1) ? code_to_char(params[1]) : Value::character(U' ');
  Value commachar = param_at(params, 2) ? code_to_char(params[2]) : Value::character(U',');

  Layout layout;
  if (groups(modifier) && is_integer(number)) {
    layout.group = true;
    layout.inexact = !is_exact(number);
    layout.separator = commachar.char_value();
    layout.width = comma_width(m, param_at(params, 3));
  }
  if (prefixes(modifier)) layout.prefix = &prefix;
  Value text = laid_out(digits, layout);

  Value column = mincol ? *mincol : Value::fixnum(0);
  if (!column.is_number()) {
    throw Error("format:num->str-padded: column width is not a number: " + write_string(column));
  }
  const bool truncate = is_negative(column);
  Value width = absolute(column);
  // The text is a new string of this call, so handing it back instead of
  // an equal copy from the built-in pad-str changes nothing a caller sees.
  if (m.holds_builtin(Global::pad_str) && padding_changes_nothing(width, truncate, string_length(text))) {
    return text;
  }
  return call_pad_str(m, text, truncate, true, width, Value::fixnum(0), padchar);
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
  static const Value at = detail::permanent_symbol("at");
  static const Value colon = detail::permanent_symbol("colon");
  static const Value colon_at = detail::permanent_symbol("colon-at");
  switch (m) {
    case Modifier::none: return Value::boolean(false);
    case Modifier::at: return at;
    case Modifier::colon: return colon;
    case Modifier::colon_at: return colon_at;
  }
  return Value::boolean(false);
}

std::string_view radix_prefix(int radix) {
  switch (radix) {
    case 2: return "#b";
    case 8: return "#o";
    case 16: return "#x";
    default: return "#d";
  }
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
