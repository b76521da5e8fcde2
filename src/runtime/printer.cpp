#include "tildefmt/printer.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/atom_text.hpp"
#include "runtime/chars.hpp"
#include "runtime/datum_labels.hpp"
#include "runtime/limits.hpp"
#include "runtime/number.hpp"
#include "runtime/object.hpp"
#include "runtime/port.hpp"
#include "runtime/utf8.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

namespace detail {

namespace {

constexpr char k_hex_digits[] = "0123456789abcdef";

void append_hex(std::string& out, char32_t c) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = k_hex_digits[c & 0xF];
    c >>= 4;
  } while (c != 0);
  while (n > 0) out += digits[--n];
}

bool is_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Characters that would not show as themselves: C0 and C1 controls,
// delete, and code points that are not Unicode scalar values.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || !is_scalar(c); }

// Code points that cannot be encoded (surrogates, values past U+10FFFF)
// are shown as the replacement character.
void append_displayed(std::string& out, char32_t c) { utf8_append(out, is_scalar(c) ? c : 0xFFFD); }

// One character inside "..." or |...|, where `quote` is the closing quote.
void append_escaped(std::string& out, char32_t c, char32_t quote) {
  switch (c) {
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  if (c == quote) {
    out += '\\';
    out += static_cast<char>(quote);
  } else if (is_control(c)) {
    out += "\\x";
    append_hex(out, c);
    out += ';';
  } else {
    utf8_append(out, c);
  }
}

void append_string(std::string& out, const String& s, bool write) {
  std::size_t n = s.size();
  if (!write) {
    for (std::size_t i = 0; i < n; ++i) append_displayed(out, s.at(i));
    return;
  }
  out += '"';
  for (std::size_t i = 0; i < n; ++i) append_escaped(out, s.at(i), '"');
  out += '"';
}

const char* char_name(char32_t c) {
  switch (c) {
    case 0: return "null";
    case 7: return "alarm";
    case 8: return "backspace";
    case 9: return "tab";
    case 10: return "newline";
    case 13: return "return";
    case 27: return "escape";
    case 32: return "space";
    case 127: return "delete";
    default: return nullptr;
  }
}

void append_char(std::string& out, char32_t c, bool write) {
  if (!write) {
    append_displayed(out, c);
    return;
  }
  out += "#\\";
  if (const char* name = char_name(c)) {
    out += name;
  } else if (is_control(c) || (c > 0x7F && char_whitespace(c))) {
    out += 'x';
    append_hex(out, c);
  } else {
    utf8_append(out, c);
  }
}

bool ends_token(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '(' || c == ')' ||
         c == '"' || c == ';' || c == '|';
}

// Whether the bare name reads back as this symbol: no delimiter, blank or
// control inside, nothing that starts other syntax, and not a number.
bool needs_bars(const std::string& name) {
  if (name.empty() || name == ".") return true;
  char first = name[0];
  if (first == '#' || first == '\'' || first == '`' || first == ',') return true;
  bool plain = true;
  utf8_decode(name, [&](char32_t c) {
    if (ends_token(c) || is_control(c) || (c > 0x7F && char_whitespace(c))) plain = false;
  });
  if (!plain) return true;
  bool numeric_start = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
  return numeric_start && !string_to_number(name).is_false();
}

void append_symbol(std::string& out, const Symbol& s, bool write) {
  if (!write || !needs_bars(s.name)) {
    out += s.name;
    return;
  }
  out += '|';
  utf8_decode(s.name, [&](char32_t c) { append_escaped(out, c, '|'); });
  out += '|';
}

void append_procedure(std::string& out, const Procedure& p) {
  out += "#<procedure";
  if (!p.name.empty()) {
    out += ' ';
    out += p.name;
  }
  out += '>';
}

// Printer steps. `list_rest` continues a list after the car of `v`,
// `vector_rest` a vector at item `index`.
struct Step {
  enum class Kind : unsigned char { value, list_rest, vector_rest, close } kind;
  const Value* v;
  std::size_t index = 0;
};

// The values are only read while printing, so the steps can point into
// the datum instead of holding references. Shared parts that form no cycle
// are written again each time, so a small datum can stand for a text of
// any size: the length is compared with `max_bytes` at every step (an atom
// or a bracket), and the walk gives up (returning false) once past it.
bool append_datum_within(std::string& out, const Value& root, bool write, std::size_t max_bytes) {
  if (!root.is_pair() && !root.is_vector()) {
    append_atom_text(out, root, write);
    return out.size() <= max_bytes;
  }
  DatumLabels labels = find_datum_labels(root);
  std::vector<Step> steps{{Step::Kind::value, &root}};
  while (!steps.empty()) {
    if (out.size() > max_bytes) return false;
    Step step = steps.back();
    steps.pop_back();
    const Value& v = *step.v;
    switch (step.kind) {
      case Step::Kind::value:
        if (!v.is_pair() && !v.is_vector()) {
          append_atom_text(out, v, write);
          break;
        }
        if (labels.needs_label(v) && !labels.append_label(out, v)) break;
        if (v.is_pair()) {
          out += '(';
          steps.push_back({Step::Kind::list_rest, &v});
          steps.push_back({Step::Kind::value, &as<Pair>(v)->car});
        } else {
          out += "#(";
          steps.push_back({Step::Kind::vector_rest, &v, 0});
        }
        break;
      case Step::Kind::list_rest: {
        const Value& rest = as<Pair>(v)->cdr;
        if (rest.is_null()) {
          out += ')';
        } else if (rest.is_pair() && !labels.needs_label(rest)) {
          out += ' ';
          steps.push_back({Step::Kind::list_rest, &rest});
          steps.push_back({Step::Kind::value, &as<Pair>(rest)->car});
        } else {
          out += " . ";
          steps.push_back({Step::Kind::close, &rest});
          steps.push_back({Step::Kind::value, &rest});
        }
        break;
      }
      case Step::Kind::vector_rest: {
        const auto& items = as<Vector>(v)->items;
        if (step.index == items.size()) {
          out += ')';
          break;
        }
        if (step.index > 0) out += ' ';
        steps.push_back({Step::Kind::vector_rest, &v, step.index + 1});
        steps.push_back({Step::Kind::value, &items[step.index]});
        break;
      }
      case Step::Kind::close: out += ')'; break;
    }
  }
  return out.size() <= max_bytes;
}

}  // namespace

[[noreturn]] void printed_text_too_long(const char* who) {
  throw Error(std::string(who) + ": the printed text exceeds the limit of " +
              std::to_string(limits::k_max_string_length) + " bytes");
}

bool append_datum_within_limit(std::string& out, const Value& v, bool write, std::size_t max_bytes) {
  return append_datum_within(out, v, write, max_bytes);
}

void append_datum(std::string& out, const Value& v, bool write) {
  if (!append_datum_within(out, v, write, limits::k_max_string_length)) {
    printed_text_too_long(write ? "write" : "display");
  }
}

void append_atom_text(std::string& out, const Value& v, bool write) {
  switch (v.type()) {
    case Value::Type::boolean: out += v.is_true() ? "#t" : "#f"; return;
    case Value::Type::null: out += "()"; return;
    case Value::Type::fixnum: append_fixnum_text(out, v.fixnum_value()); return;
    case Value::Type::bignum:
    case Value::Type::ratnum:
    case Value::Type::flonum: out += number_to_text(v); return;
    case Value::Type::character: append_char(out, v.char_value(), write); return;
    case Value::Type::string: append_string(out, *as<String>(v), write); return;
    case Value::Type::symbol: append_symbol(out, *as<Symbol>(v), write); return;
    case Value::Type::procedure: append_procedure(out, *as<Procedure>(v)); return;
    case Value::Type::port: out += port_impl(v).is_output() ? "#<output-port>" : "#<input-port>"; return;
    case Value::Type::eof: out += "#<eof>"; return;
    case Value::Type::unspecified: out += "#<unspecified>"; return;
    case Value::Type::pair:
    case Value::Type::vector: break;
  }
  // Containers go through the datum printer, which walks them.
  append_datum(out, v, write);
}

}  // namespace detail

std::string write_string(const Value& v) {
  std::string out;
  detail::append_datum(out, v, true);
  return out;
}

std::string display_string(const Value& v) {
  std::string out;
  detail::append_datum(out, v, false);
  return out;
}

}  // namespace tildefmt
