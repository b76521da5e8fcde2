#include "core/output.hpp"

#include "core/builtins.hpp"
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

Value piece_value(const String& piece, std::size_t from, std::size_t count) {
  Value v = detail::new_string(count);
  detail::as<String>(v)->append(piece, from, count);
  return v;
}

bool direct_output(const Module& m) {
  return m.holds_builtin(Global::out_str) && m.holds_builtin(Global::out_char);
}

}  // namespace

bool literal_output_runs_program(const Module& m) {
  CaseConversion kind{};
  return !direct_output(m) || active_conversion(m, kind) == Conversion::other;
}

String* direct_buffer(Module& m) {
  CaseConversion kind{};
  if (!m.holds_builtin(Global::out_str) || active_conversion(m, kind) != Conversion::none) return nullptr;
  return &m.output_for_append();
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
      Value conv = m.global(Global::case_conversion);
      Value converted = m.apply(conv, {piece_value(piece, from, count)});
      if (!converted.is_string()) throw Error("string-append: case conversion did not return a string");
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
  const Value& buffer = m.global(Global::output_buffer);
  if (s.object()->refcount == 1 && !s.object()->immortal && buffer.is_string() &&
      detail::as<String>(buffer)->size() == 0 && active_conversion(m, kind) == Conversion::none) {
    m.set_global(Global::output_buffer, s);
    return;
  }
  append_piece(m, str, 0, str.size());
}

}  // namespace

void out_str(Module& m, const Value& s) {
  if (m.holds_builtin(Global::out_str)) {
    append_string(m, s);
    return;
  }
  m.apply(m.global(Global::out_str), {s});
}

void out_latin1(Module& m, std::string_view bytes) {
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
  out_str(m, detail::latin1_string(bytes));
}

void out_repeated(Module& m, char32_t c, std::size_t count) {
  if (String* out = direct_buffer(m)) {
    out->append_repeated(c, count);
    return;
  }
  String piece;
  piece.append_repeated(c, count);
  if (m.holds_builtin(Global::out_str)) {
    append_piece(m, piece, 0, count);
    return;
  }
  out_str(m, piece_value(piece, 0, count));
}

void out_char(Module& m, char32_t c) {
  if (!m.holds_builtin(Global::out_char)) {
    m.apply(m.global(Global::out_char), {Value::character(c)});
    return;
  }
  if (String* out = direct_buffer(m)) {
    out->push_back(c);
    return;
  }
  String piece;
  piece.push_back(c);
  if (m.holds_builtin(Global::out_str)) {
    append_piece(m, piece, 0, 1);
    return;
  }
  out_str(m, piece_value(piece, 0, 1));
}

void out_literal(Module& m, const String& text, std::size_t from, std::size_t count) {
  if (count == 0) return;
  if (direct_output(m)) {
    CaseConversion kind{};
    switch (active_conversion(m, kind)) {
      case Conversion::none: m.output_for_append().append(text, from, count); return;
      case Conversion::builtin: {
        String& out = m.output_for_append();
        for (std::size_t i = 0; i < count; ++i) append_converted(out, text, from + i, 1, kind);
        return;
      }
      case Conversion::other: break;
    }
  }
  for (std::size_t i = 0; i < count; ++i) out_char(m, text.at(from + i));
}

namespace builtins {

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
    out_str(m, piece_value(piece, 0, 1));
  }
  return Value::unspecified();
}

Value format_force_output(Module&, Args a) {
  force_output(a[0]);
  return Value::unspecified();
}

Value format_pp(Module& m, Args a) {
  detail::output_port(m.current_output_port(), "pretty-print").write(pretty_string(a[0]));
  return Value::unspecified();
}

}  // namespace builtins
}  // namespace tildefmt
