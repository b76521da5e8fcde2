// Padding: `format:pad-str`, the one primitive every padded field goes
// through, and `format:obj->str-padded` for the object directives.

#include "render/padding.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/builtins.hpp"
#include "render/object_printer.hpp"
#include "runtime/limits.hpp"
#include "runtime/list_walk.hpp"
#include "runtime/number.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {

namespace {

using detail::String;

// An integer as int64_t, saturated: a bignum is beyond every limit anyway,
// and only its sign still matters.
std::int64_t saturated_integer(const Value& v, const char* who, const char* what) {
  if (!is_integer(v)) throw Error(std::string(who) + ": " + what + " is not an integer: " + write_string(v));
  return saturated_int64(v);
}

[[noreturn]] void too_long(const std::string& what) {
  throw Error("format:pad-str: " + what + " exceeds the limit of " +
              std::to_string(limits::k_max_string_length) + " characters");
}

// The elements of a list argument, which must be a proper list.
std::vector<Value> list_elements(const Value& list, const char* who) {
  // SIZE_MAX is the signal for a list that is not proper; testing it first keeps the reserve below
  // from being asked for that size.
  std::size_t n = proper_list_length(list);
  if (n == SIZE_MAX) throw Error(std::string(who) + ": not a proper list: " + write_string(list));
  std::vector<Value> items;
  items.reserve(n);
  for (Value p = list; p.is_pair(); p = cdr(p)) items.push_back(car(p));
  return items;
}

// With the built-in binding the options collapse into two flags, so repeated options change
// nothing and unrecognised ones are ignored. A replacement binding gets every option as it came,
// each as its own argument after the object.
Value render_with_options(Module& m, const Value& obj, const Value& options) {
  std::vector<Value> opts = list_elements(options, "format:obj->str-padded");
  if (m.holds_builtin(Global::obj_to_string)) {
    bool slashify = false;
    bool readproof = false;
    for (const Value& o : opts) {
      slashify = slashify || eq(o, slashify_option());
      readproof = readproof || eq(o, readproof_option());
    }
    return render_object(m, obj, slashify, readproof);
  }
  std::vector<Value> args{obj};
  args.insert(args.end(), opts.begin(), opts.end());
  return m.apply(m.global(Global::obj_to_string), args);
}

// Steps after rendering: an empty parameter list returns the text as it
// came; otherwise mincol, minpad and padchar decide the padding.
Value pad_rendered(Module& m, bool pad_left, const Value& text, std::span<const Value> params) {
  // Only a list with no entries skips padding. A list holding just #f still goes through
  // `format:pad-str`, with width 0 and minpad 0.
  if (params.empty()) return text;
  PadRequest request = padding_request(params);
  return call_pad_str(m, text, request.truncate, pad_left, request.width, request.minpad, request.padchar);
}

}  // namespace

// Entry 1 (colinc) is not read, so it has no effect on the padding. The character code is decoded
// before mincol is checked, so when both are bad the character error is the one thrown.
PadRequest padding_request(std::span<const Value> params) {
  const Value* mincol = param_at(params, 0);
  const Value* minpad = param_at(params, 2);
  const Value* code = param_at(params, 3);
  PadRequest request;
  request.padchar = code ? code_to_char(*code) : Value::character(U' ');
  Value column = mincol ? *mincol : Value::fixnum(0);
  if (!column.is_number()) {
    throw Error("format:obj->str-padded: column width is not a number: " + write_string(column));
  }
  // The sign of mincol carries the truncate flag and must be read before `absolute` drops it: -10
  // asks for a cut to width 10, while 10 only pads.
  request.truncate = is_negative(column);
  request.width = absolute(column);
  request.minpad = minpad ? *minpad : Value::fixnum(0);
  return request;
}

// The pointer leads into the storage behind `params`, so it must not outlive that storage.
const Value* param_at(std::span<const Value> params, std::size_t index) {
  if (index >= params.size() || params[index].is_false()) return nullptr;
  return &params[index];
}

std::int64_t saturated_int64(const Value& integer) {
  // Callers must have established that the value is an integer. A value too large for int64_t
  // yields nothing from `exact_integer_value`, and its sign then picks the end of the range.
  Value exact = is_exact(integer) ? integer : to_exact(integer);
  if (auto n = exact_integer_value(exact)) return *n;
  return is_negative(exact) ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
}

Value code_to_char(const Value& code) {
  std::optional<std::int64_t> n;
  // A non-integer leaves `n` empty and a bignum saturates, so both fail the test below, which also
  // refuses the surrogates 0xD800 to 0xDFFF. The cast to char32_t therefore loses nothing.
  if (is_integer(code)) n = saturated_int64(code);
  if (!n || *n < 0 || *n > 0x10FFFF || (*n >= 0xD800 && *n <= 0xDFFF)) {
    throw Error("integer->char: not a valid character code: " + write_string(code));
  }
  return Value::character(static_cast<char32_t>(*n));
}

PadPlan plan_padding(std::size_t length, bool truncate, bool pad_left, const Value& width,
                     const Value& minpad, const Value& padchar) {
  const std::int64_t w = saturated_integer(width, "format:pad-str", "width");
  // The sign test comes first because a negative width cast to unsigned would be huge and every
  // text would seem to fit.
  const bool fits = w >= 0 && length <= static_cast<std::uint64_t>(w);
  // A cut returns before minpad and padchar are looked at, so bad values there raise no error.
  // With length 10 and width 4, three characters are kept and the mark makes the fourth.
  if (truncate && !fits) {
    // `decide_padding` keeps width - 1 characters, which would wrap around for a width of 0.
    if (w < 1) throw Error("substring: cannot cut a text to a width of " + std::to_string(w));
    return decide_padding(false, length, true, pad_left, static_cast<std::size_t>(w), 0, U' ');
  }
  // Checked before anything is allocated: the result is `width`
  // characters when the text fits, and the text plus `minpad` otherwise.
  std::size_t count = 0;
  // Just one of the two numbers matters from here: minpad is not examined when the text fits, and
  // the width no longer counts when it does not.
  if (fits) {
    if (static_cast<std::uint64_t>(w) > limits::k_max_string_length) too_long("width " + write_string(width));
  } else {
    std::int64_t pad = saturated_integer(minpad, "format:pad-str", "minpad");
    if (pad < 0) throw Error("make-string: negative length: " + write_string(minpad));
    count = static_cast<std::size_t>(pad);
    // Clamping the length to the limit keeps the unsigned subtraction from wrapping for a text
    // that is already longer than the limit.
    if (count > limits::k_max_string_length - std::min<std::size_t>(length, limits::k_max_string_length)) {
      too_long("a text of " + std::to_string(length) + " characters with minpad " + write_string(minpad));
    }
  }
  // The pad character is checked even when no padding will be added, for instance when the length
  // equals the width.
  if (!padchar.is_char())
    throw Error("format:pad-str: pad character is not a character: " + write_string(padchar));
  // A width that does not fit may be negative here, so 0 is passed in its place; `decide_padding`
  // uses minpad in that case.
  return decide_padding(fits, length, truncate, pad_left, fits ? static_cast<std::size_t>(w) : 0, count,
                        padchar.char_value());
}

// Appends to whatever `out` already holds. For "abcdef" cut to width 4 it writes "abc>", or "<def"
// when the plan is for the left.
void write_padded(String& out, const String& text, const PadPlan& plan) {
  lay_out_padded(
      text.size(), plan, [&](char32_t c, std::size_t n) { out.append_repeated(c, n); },
      [&](std::size_t from, std::size_t count) { out.append(text, from, count); });
}

bool radix_padding_request(std::span<const Value> params, PadRequest& request) {
  const Value* mincol = param_at(params, 0);
  request.padchar = param_at(params, 1) ? code_to_char(params[1]) : Value::character(U' ');
  // Called only for the error it throws on an invalid code; the character itself is not needed for
  // padding.
  if (param_at(params, 2)) code_to_char(params[2]);
  Value column = mincol ? *mincol : Value::fixnum(0);
  // Both character codes have been checked by now, so a bad code throws even when mincol is no
  // number. On false, `request` has only its padchar set.
  if (!column.is_number()) return false;
  request.truncate = is_negative(column);
  request.width = absolute(column);
  request.minpad = Value::fixnum(0);
  return true;
}

// Only fixnums within the string limit settle. An inexact width such as 10. gives nothing,
// although `plan_padding` accepts it, so a caller needs that slower path as well.
std::optional<SettledPadding> SettledPadding::settle(const PadRequest& request, bool pad_left) {
  if (!request.width.is_fixnum() || !request.minpad.is_fixnum() || !request.padchar.is_char()) {
    return std::nullopt;
  }
  const std::int64_t width = request.width.fixnum_value();
  const std::int64_t minpad = request.minpad.fixnum_value();
  constexpr auto k_limit = static_cast<std::int64_t>(limits::k_max_string_length);
  // A cut needs a width of at least 1.
  if (width < 0 || width > k_limit || minpad < 0 || minpad > k_limit || (request.truncate && width < 1)) {
    return std::nullopt;
  }
  return SettledPadding{request.truncate, pad_left, static_cast<std::size_t>(width),
                        static_cast<std::size_t>(minpad), request.padchar.char_value()};
}

std::optional<PadPlan> SettledPadding::plan(std::size_t length) const {
  const bool fits = length <= width;
  // `settle` keeps minpad at or below the limit, so this subtraction cannot wrap.
  if (!fits && length > limits::k_max_string_length - minpad) return std::nullopt;
  return decide_padding(fits, length, truncate, pad_left, width, minpad, padchar);
}

Value pad_str(const Value& str, const Value& truncate, const Value& pad_left, const Value& width,
              const Value& minpad, const Value& padchar) {
  if (!str.is_string()) throw Error("format:pad-str: not a string: " + write_string(str));
  const String& text = *detail::as<String>(str);
  // The plan is made before the result is allocated, so an argument error or an oversized result
  // throws without building a string.
  PadPlan plan = plan_padding(text.size(), truncate.is_true(), pad_left.is_true(), width, minpad, padchar);
  Value result = detail::new_string(padded_length(text.size(), plan));
  write_padded(*detail::as<String>(result), text, plan);
  return result;
}

Value call_pad_str(Module& m, const Value& str, bool truncate, bool pad_left, const Value& width,
                   const Value& minpad, const Value& padchar) {
  Value t = Value::boolean(truncate);
  Value l = Value::boolean(pad_left);
  // The binding is tested on each call, so a redefinition takes effect at once; the replacement's
  // result is returned unchecked.
  if (m.holds_builtin(Global::pad_str)) return pad_str(str, t, l, width, minpad, padchar);
  return m.apply(m.global(Global::pad_str), {str, t, l, width, minpad, padchar});
}

Value obj_to_str_padded(Module& m, bool pad_left, const Value& obj, bool slashify, bool readproof,
                        std::span<const Value> params) {
  // The object is rendered before the parameters are looked at, so a rendering error comes ahead
  // of a parameter error.
  return pad_rendered(m, pad_left, call_obj_to_string(m, obj, slashify, readproof), params);
}

Value call_obj_to_str_padded(Module& m, bool pad_left, const Value& obj, bool slashify, bool readproof,
                             std::span<const Value> params) {
  if (m.holds_builtin(Global::obj_to_str_padded)) {
    return obj_to_str_padded(m, pad_left, obj, slashify, readproof, params);
  }
  // A flag that is off leaves its symbol out. With both on, a replacement sees readproof before
  // slashify.
  std::vector<Value> options;
  if (readproof) options.push_back(readproof_option());
  if (slashify) options.push_back(slashify_option());
  return m.apply(m.global(Global::obj_to_str_padded),
                 {Value::boolean(pad_left), obj, list(options), list(params)});
}

namespace builtins {

Value format_pad_str(Module&, Args a) { return pad_str(a[0], a[1], a[2], a[3], a[4], a[5]); }

// The arguments are the pad-left flag, the object, the option list and the parameter list. As in
// `obj_to_str_padded`, rendering comes before any check of the parameters.
Value format_obj_to_str_padded(Module& m, Args a) {
  Value text = render_with_options(m, a[1], a[2]);
  // This vector owns the elements that `pad_rendered` sees through a span, so it has to stay alive
  // until that call returns.
  std::vector<Value> params = list_elements(a[3], "format:obj->str-padded");
  return pad_rendered(m, a[0].is_true(), text, params);
}

}  // namespace builtins
}  // namespace tildefmt
