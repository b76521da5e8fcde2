// The text and layout directives: objects (~A ~S), characters (~C), plural
// suffixes (~P), pretty-printing (~Y), the flush request (~!), the count
// directives (~% ~& ~| ~_ ~~ ~T) and tilde-newline.

#include <charconv>
#include <optional>
#include <string>

#include "core/builtins.hpp"
#include "core/messages.hpp"
#include "core/output.hpp"
#include "interpreter/handlers.hpp"
#include "render/object_printer.hpp"
#include "render/padding.hpp"
#include "runtime/chars.hpp"
#include "runtime/fixnum_text.hpp"
#include "runtime/limits.hpp"
#include "runtime/number.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt::handlers {

namespace {

bool has_at(Modifier m) { return m == Modifier::at || m == Modifier::colon_at; }

// The count of a count directive, none without parameters. A count that no
// string could hold is refused here, before anything is allocated.
std::optional<std::size_t> directive_count(Run& r) {
  if (!r.count_param()) return std::nullopt;
  std::size_t n = r.count_value();
  if (n > limits::k_max_string_length) {
    throw Error("make-string: length " + number_to_text(r.params[0]) + " exceeds the limit of " +
                std::to_string(limits::k_max_string_length) + " characters");
  }
  return n;
}

// One character without a count, one string of `count` characters with
// one: the case conversion sees either as a single piece.
Next write_repeated(Run& r, char32_t c, std::optional<std::size_t> count) {
  if (count) {
    out_repeated(r.m, c, *count);
  } else {
    out_char(r.m, c);
  }
  return Next::text;
}

// `format:form-feed` and `format:tab` are read at each use, so a program
// may rebind them; they must still hold characters.
char32_t character_global(Run& r, Global g) {
  const Value& v = r.m.global(g);
  if (!v.is_char()) throw Error(std::string(global_name(g)) + ": not a character: " + write_string(v));
  return v.char_value();
}

// A padded fixnum or display-mode string, written straight into the output
// while padding and output are the built-in ones: the same checks and the
// same text as rendering, padding with `format:pad-str` and writing the
// result as one piece.
bool write_padded_object(Run& r, const Value& arg, bool slashify) {
  Module& m = r.m;
  if (!m.holds_builtin(Global::pad_str) || !(arg.is_fixnum() || (arg.is_string() && !slashify))) return false;
  detail::String digits;
  const detail::String* text = &digits;
  if (arg.is_fixnum()) {
    char buffer[k_max_fixnum_text];
    char* end = write_fixnum(buffer, arg.fixnum_value());
    digits.append_latin1(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  } else {
    text = detail::as<detail::String>(arg);
  }
  PadRequest request = padding_request(r.params.span());
  PadPlan plan = plan_padding(text->size(), request.truncate, has_at(r.modifier), request.width,
                              request.minpad, request.padchar);
  detail::String* out = direct_buffer(m, padded_length(text->size(), plan));
  if (out == nullptr) return false;
  write_padded(*out, *text, plan);
  return true;
}

// While the rendering procedures are the built-in ones and no custom type
// can claim the value, an unpadded fixnum or display-mode string goes to the
// output without an intermediate string: the text is the one `obj->string`
// would return, handed on as one piece.
bool write_plain_object(Run& r, const Value& arg, bool slashify) {
  Module& m = r.m;
  if (!m.holds_builtin(Global::obj_to_str_padded) || !m.holds_builtin(Global::obj_to_string) ||
      !m.global(Global::custom_types).is_null()) {
    return false;
  }
  if (!r.params.empty()) return write_padded_object(r, arg, slashify);
  if (arg.is_fixnum()) {
    char digits[k_max_fixnum_text];
    char* end = write_fixnum(digits, arg.fixnum_value());
    out_latin1(m, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    return true;
  }
  if (arg.is_string() && !slashify) {
    out_str(m, arg);
    return true;
  }
  return false;
}

Next object_directive(Run& r, bool slashify) {
  bool pad_left = has_at(r.modifier);
  Value arg = r.next_arg();
  if (write_plain_object(r, arg, slashify)) return Next::text;
  bool readproof = r.modifier == Modifier::colon;
  out_str(r.m, call_obj_to_str_padded(r.m, pad_left, arg, slashify, readproof, r.params.span()));
  return Next::text;
}

}  // namespace

Next a_directive(Run& r) { return object_directive(r, false); }

Next s_directive(Run& r) { return object_directive(r, true); }

Next c_directive(Run& r) {
  Value ch = r.count_param() ? code_to_char(r.params[0]) : r.next_arg();
  if (!ch.is_char()) r.positional_error(msg::c_expects_character);
  if (r.modifier == Modifier::at) {
    out_str(r.m, call_obj_to_string(r.m, ch, true, false));
  } else {
    out_char(r.m, ch.char_value());
  }
  return Next::text;
}

Next p_directive(Run& r) {
  bool colon = r.modifier == Modifier::colon || r.modifier == Modifier::colon_at;
  if (colon) r.previous_arg();
  Value arg = r.next_arg();
  if (!arg.is_number()) r.positional_error(msg::p_expects_number);
  std::string_view suffix = plural_suffix(arg, has_at(r.modifier));
  if (!suffix.empty()) out_latin1(r.m, suffix);
  return Next::text;
}

std::string_view plural_suffix(const Value& number, bool y_form) {
  if (numbers_equal(number, Value::fixnum(1))) return y_form ? "y" : "";
  return y_form ? "ies" : "s";
}

// The pretty-printed text goes straight to the current output port through
// `format:pp`, outside the buffer; a string result has nowhere to put it.
Next y_directive(Run& r) {
  if (r.m.global(Global::destination).is_false()) r.positional_error(msg::y_string_output);
  Value arg = r.next_arg();
  if (r.m.holds_builtin(Global::pp)) {
    const Value args[] = {arg};
    builtins::format_pp(r.m, args);
  } else {
    r.m.apply(r.m.global(Global::pp), {arg});
  }
  return Next::text;
}

Next bang(Run& r) {
  r.m.set_global(Global::flush_output, Value::boolean(true));
  return Next::text;
}

Next newlines(Run& r) { return write_repeated(r, U'\n', directive_count(r)); }

Next page(Run& r) {
  auto count = directive_count(r);
  return write_repeated(r, character_global(r, Global::form_feed), count);
}

Next spaces(Run& r) { return write_repeated(r, U' ', directive_count(r)); }

Next tildes(Run& r) { return write_repeated(r, U'~', directive_count(r)); }

Next tabs(Run& r) {
  auto count = directive_count(r);
  return write_repeated(r, character_global(r, Global::tab), count);
}

// A tilde at the end of a line joins the next line: the newline and the
// whitespace after it are dropped (`:` keeps the whitespace, `@` keeps one
// newline). The last character of the text is never skipped.
Next tilde_newline(Run& r) {
  if (r.modifier == Modifier::at) out_char(r.m, U'\n');
  while (r.pos < r.control_length) {
    char32_t c = r.peek_control_char();
    if (!char_whitespace(c) || r.pos == r.control_length - 1) break;
    r.next_char();
    if (r.modifier == Modifier::colon) out_char(r.m, c);
  }
  return Next::text;
}

}  // namespace tildefmt::handlers
