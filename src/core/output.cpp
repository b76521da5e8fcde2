/*
 * Puts text into the output buffer of the current call. Each out_ function charges the piece
 * against the call's budgets, then sends it down one of three routes: appended to the buffer as it
 * is, converted by a built-in case conversion on the way, or passed to a procedure the program has
 * bound to an output or conversion global. The globals are looked at again for each piece, because
 * program code may rebind them between pieces. The procedures in builtins do the appending without
 * charging, except pretty-printing, which charges its text and writes it to the current port
 * instead of the buffer.
 */
#include "core/output.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/builtins.hpp"
#include "core/error.hpp"
#include "core/messages.hpp"
#include "runtime/atom_text.hpp"
#include "runtime/limits.hpp"
#include "runtime/port.hpp"
#include "runtime/string_case.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/port.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {

namespace {

using detail::String;

enum class Conversion { none, builtin, other };

// What the active case conversion is: nothing (or `string-copy`), one of
// the module's own conversions still bound as loaded, or a procedure of the
// program's that must be applied.
Conversion active_conversion(const Module& m, CaseConversion& kind) {
  // `kind` is written only when the result is Conversion::builtin, so callers must not read it
  // otherwise. Any value that is not a procedure, such as #f, means no conversion.
  const Value& conv = m.global(Global::case_conversion);
  if (!conv.is_procedure() || eq(conv, m.host_string_copy())) return Conversion::none;
  std::uintptr_t bits = conv.bits();
  if (bits == m.builtin_bits(Global::string_upcase)) {
    kind = CaseConversion::upcase;
  } else if (bits == m.builtin_bits(Global::string_downcase)) {
    kind = CaseConversion::downcase;
  } else if (bits == m.builtin_bits(Global::string_capitalize)) {
    kind = CaseConversion::capitalize;
  } else if (bits == m.builtin_bits(Global::string_capitalize_first)) {
    kind = CaseConversion::capitalize_first;
  } else {
    return Conversion::other;
  }
  return Conversion::builtin;
}

// Copies the range into a new string, so a program's procedure can keep or change what it is given
// without touching the source text.
Value piece_value(const String& piece, std::size_t from, std::size_t count) {
  Value v = detail::new_string(count);
  detail::as<String>(v)->append(piece, from, count);
  return v;
}

}  // namespace

// Says nothing about format:out-char: code that writes single characters has to test that global
// first, as out_char does.
bool appends_directly(const Module& m) {
  CaseConversion kind{};
  return m.holds_builtin(Global::out_str) && active_conversion(m, kind) == Conversion::none;
}

namespace {

// A string nobody else holds to append to, or null.
String* direct_append(Module& m) { return appends_directly(m) ? &m.output_for_append() : nullptr; }

bool direct_output(const Module& m) {
  return m.holds_builtin(Global::out_str) && m.holds_builtin(Global::out_char);
}

}  // namespace

// A built-in conversion does not count as program code; a replaced output procedure or a
// conversion of the program's own does.
bool literal_output_runs_program(const Module& m) {
  CaseConversion kind{};
  return !direct_output(m) || active_conversion(m, kind) == Conversion::other;
}

// Callers charge before they append, so a piece that breaks a limit leaves nothing in the buffer.
// Reaching a limit exactly is allowed: with a limit of 100 and 98 used, 2 more characters pass and
// 3 raise the error. Outside a call nothing is charged.
void count_output(Module& m, std::size_t count) {
  if (!m.call_in_progress()) return;
  m.budget.output += count;
  m.budget.work += count;
  if (m.budget.output > m.budget.output_limit) {
    raise_format_error(m, msg::output_too_long, {integer(static_cast<std::int64_t>(m.budget.output_limit))});
  }
  if (m.budget.work > m.budget.work_limit) raise_format_error(m, msg::too_much_work);
}

std::size_t rendered_text_allowance(const Module& m, std::uint64_t work_per_char, bool is_output) {
  if (!m.call_in_progress() && !m.planned_write) return SIZE_MAX;
  // charge_work adds without checking, so the work may already be past its limit; the comparison
  // keeps the unsigned subtraction from wrapping to a huge allowance.
  std::uint64_t work_left = m.budget.work_limit > m.budget.work ? m.budget.work_limit - m.budget.work : 0;
  // With 600 units of work left and 3 per character, 200 characters fit; if the text is also
  // output and only 150 characters of output remain, the answer is 150. `work_per_char` must not
  // be zero.
  std::uint64_t left = work_left / work_per_char;
  if (is_output)
    left =
        std::min(left, m.budget.output_limit > m.budget.output ? m.budget.output_limit - m.budget.output : 0);
  return static_cast<std::size_t>(std::min<std::uint64_t>(left, SIZE_MAX));
}

// On null nothing has been charged, so the caller can fall back to a function that charges the
// piece itself.
String* direct_buffer(Module& m, std::size_t count) {
  String* out = direct_append(m);
  if (out != nullptr) count_output(m, count);
  return out;
}

void append_piece(Module& m, const String& piece, std::size_t from, std::size_t count) {
  CaseConversion kind{};
  switch (active_conversion(m, kind)) {
    case Conversion::none: m.output_for_append().append(piece, from, count); return;
    case Conversion::builtin: {
      String& out = m.output_for_append();
      append_converted(out, piece, from, count, kind);
      return;
    }
    case Conversion::other: {
      // Held in a local value because the procedure may rebind the global while it runs.
      Value conv = m.global(Global::case_conversion);
      Value converted = m.apply(conv, {piece_value(piece, from, count)});
      if (!converted.is_string()) throw Error("string-append: case conversion did not return a string");
      // The buffer is fetched only after the procedure returns, since program code may have read
      // or replaced it in the meantime.
      m.output_for_append().append(*detail::as<String>(converted));
      return;
    }
  }
}

namespace {

// The work of the built-in `format:out-str`, whatever the global holds now:
// a saved built-in called from a program's wrapper appends, it does not
// call the wrapper again.
void append_string(Module& m, const Value& s) {
  if (!s.is_string()) throw Error("string-append: not a string: " + write_string(s));
  const auto& str = *detail::as<String>(s);
  // The first piece of a call's output, freshly made and held by nobody
  // else, becomes the buffer itself instead of being copied into it.
  CaseConversion kind{};
  // Read through output_buffer(), not global(), so that a buffer still pending from an earlier
  // call is made before its size is tested.
  const Value& buffer = m.output_buffer();
  if (s.object()->refcount == 1 && !s.object()->immortal && buffer.is_string() &&
      detail::as<String>(buffer)->size() == 0 && active_conversion(m, kind) == Conversion::none) {
    m.set_global(Global::output_buffer, s);
    return;
  }
  append_piece(m, str, 0, str.size());
}

}  // namespace

namespace {

// `format:out-str` on a piece already counted.
void append_or_apply(Module& m, const Value& s) {
  if (m.holds_builtin(Global::out_str)) {
    append_string(m, s);
    return;
  }
  m.apply(m.global(Global::out_str), {s});
}

}  // namespace

void out_str(Module& m, const Value& s) {
  // A value that is not a string has no size to charge; append_string rejects it, while a
  // program's own procedure receives it as it is.
  if (s.is_string()) count_output(m, detail::as<String>(s)->size());
  if (m.holds_builtin(Global::out_str)) {
    append_string(m, s);
    return;
  }
  m.apply(m.global(Global::out_str), {s});
}

void out_latin1(Module& m, std::string_view bytes) {
  count_output(m, bytes.size());
  if (m.holds_builtin(Global::out_str)) {
    CaseConversion kind{};
    if (active_conversion(m, kind) == Conversion::none) {
      m.output_for_append().append_latin1(bytes);
      return;
    }
    String piece;
    piece.narrow.assign(bytes);
    append_piece(m, piece, 0, piece.size());
    return;
  }
  append_or_apply(m, detail::latin1_string(bytes));
}

void out_text(Module& m, const String& text, std::size_t from, std::size_t count) {
  count_output(m, count);
  if (m.holds_builtin(Global::out_str)) {
    append_piece(m, text, from, count);
    return;
  }
  append_or_apply(m, piece_value(text, from, count));
}

void out_repeated(Module& m, char32_t c, std::size_t count) {
  count_output(m, count);
  if (String* out = direct_append(m)) {
    out->append_repeated(c, count);
    return;
  }
  // The run is built as one piece, so a conversion or a replaced format:out-str sees all `count`
  // characters together, not one at a time.
  String piece;
  piece.append_repeated(c, count);
  if (m.holds_builtin(Global::out_str)) {
    append_piece(m, piece, 0, count);
    return;
  }
  append_or_apply(m, piece_value(piece, 0, count));
}

void out_char(Module& m, char32_t c) {
  count_output(m, 1);
  // A replaced format:out-char takes precedence and gets the bare character; with only
  // format:out-str replaced, that procedure gets a one-character string.
  if (!m.holds_builtin(Global::out_char)) {
    m.apply(m.global(Global::out_char), {Value::character(c)});
    return;
  }
  if (String* out = direct_append(m)) {
    out->push_back(c);
    return;
  }
  String piece;
  piece.push_back(c);
  if (m.holds_builtin(Global::out_str)) {
    append_piece(m, piece, 0, 1);
    return;
  }
  append_or_apply(m, piece_value(piece, 0, 1));
}

void out_literal(Module& m, const String& text, std::size_t from, std::size_t count) {
  if (count == 0) return;
  if (direct_output(m)) {
    CaseConversion kind{};
    switch (active_conversion(m, kind)) {
      case Conversion::none:
        count_output(m, count);
        m.output_for_append().append(text, from, count);
        return;
      case Conversion::builtin: {
        count_output(m, count);
        String& out = m.output_for_append();
        // Each character is converted as a piece of its own, matching the out_char loop below, so
        // a capitalizing conversion sees single letters and never a whole word.
        for (std::size_t i = 0; i < count; ++i) append_converted(out, text, from + i, 1, kind);
        return;
      }
      case Conversion::other: break;
    }
  }
  // Goes through out_char, which charges one character at a time and checks the globals again, so
  // a procedure that rebinds them affects the rest of the literal.
  for (std::size_t i = 0; i < count; ++i) out_char(m, text.at(from + i));
}

namespace builtins {

// Charges nothing, because out_str has already counted the piece before applying a program's
// wrapper that may end up here.
Value format_out_str(Module& m, Args a) {
  append_string(m, a[0]);
  return Value::unspecified();
}

Value format_out_char(Module& m, Args a) {
  if (!a[0].is_char()) throw Error("string: not a character: " + write_string(a[0]));
  String piece;
  piece.push_back(a[0].char_value());
  if (m.holds_builtin(Global::out_str)) {
    append_piece(m, piece, 0, 1);
  } else {
    append_or_apply(m, piece_value(piece, 0, 1));
  }
  return Value::unspecified();
}

Value format_force_output(Module&, Args a) {
  force_output(a[0]);
  return Value::unspecified();
}

Value format_pp(Module& m, Args a) {
  // Pretty-printed text goes straight to the port, yet it is the call's
  // output all the same; its layout stops once past what the call has left.
  std::size_t allowance = rendered_text_allowance(m, limits::k_render_work + 1, true);
  // The allowance was computed with one unit above k_render_work per character, because
  // count_output adds a unit of work for each character on top of the rendering charge.
  std::size_t bound = std::min(allowance, limits::k_max_string_length);
  std::optional<std::string> text = detail::pretty_string_within(a[0], bound);
  if (!text) {
    if (bound == limits::k_max_string_length) detail::printed_text_too_long("pretty-print");
    // More than the call has left: charged, it raises the budget's error.
    m.charge_work(limits::k_render_work * (bound + 1));
    count_output(m, bound + 1);
    raise_format_error(m, msg::too_much_work);
  }
  m.charge_work(limits::k_render_work * text->size());
  count_output(m, text->size());
  // Written only after both charges have passed, so text over budget never reaches the port, not
  // even in part.
  detail::output_port(m.current_output_port(), "pretty-print").write(*text);
  return Value::unspecified();
}

}  // namespace builtins
}  // namespace tildefmt
