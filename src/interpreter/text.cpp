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
#include "render/directive_text.hpp"
#include "render/module_output.hpp"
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
  ModuleOutput out(r.m);
  tildefmt::write_repeated(out, c, count);
  return Next::text;
}

// `format:form-feed` and `format:tab` are read at each use, so a program
// may rebind them; they must still hold characters.
char32_t character_global(Run& r, Global g) {
  const Value& v = r.m.global(g);
  if (!v.is_char()) throw Error(std::string(global_name(g)) + ": not a character: " + write_string(v));
  return v.char_value();
}

// While the rendering procedures are the built-in ones and no custom type
// can claim the value, a fixnum or display-mode string is written by its
// directive writer instead of being rendered into a string first: the same
// checks and the same text as `format:obj->str-padded` and `format:pad-str`,
// written as one piece. Padding is written so only while the piece can go
// straight into the buffer.
bool write_plain(Run& r, const Value& arg, bool slashify) {
  Module& m = r.m;
  if (!m.holds_builtin(Global::obj_to_str_padded) || !m.holds_builtin(Global::obj_to_string) ||
      !m.global(Global::custom_types).is_null()) {
    return false;
  }
  ModuleOutput out(m);
  if (r.params.empty()) return write_plain_object(out, arg, slashify, Unpadded{});
  // Otherwise `format:pad-str` makes the same checks, in the same order.
  if (!m.holds_builtin(Global::pad_str) || !appends_directly(m)) return false;
  if (!(arg.is_fixnum() || (arg.is_string() && !slashify))) return false;
  const PadRequest request = padding_request(r.params.span());
  const bool pad_left = has_at(r.modifier);
  auto pad = [&](std::size_t length) {
    return plan_padding(length, request.truncate, pad_left, request.width, request.minpad, request.padchar);
  };
  return write_plain_object(out, arg, slashify, pad);
}

Next object_directive(Run& r, bool slashify) {
  bool pad_left = has_at(r.modifier);
  Value arg = r.next_arg();
  if (write_plain(r, arg, slashify)) return Next::text;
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
  ModuleOutput out(r.m);
  write_character(out, ch.char_value(), r.modifier == Modifier::at,
                  [&] { return call_obj_to_string(r.m, ch, true, false); });
  return Next::text;
}

Next p_directive(Run& r) {
  bool colon = r.modifier == Modifier::colon || r.modifier == Modifier::colon_at;
  if (colon) r.previous_arg();
  Value arg = r.next_arg();
  if (!arg.is_number()) r.positional_error(msg::p_expects_number);
  ModuleOutput out(r.m);
  write_plural(out, arg, has_at(r.modifier));
  return Next::text;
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
