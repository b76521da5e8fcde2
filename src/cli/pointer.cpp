#include "cli/pointer.hpp"

namespace tildefmt::cli {

namespace {

bool starts_code_point(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

TextPosition position_before(std::string_view text, std::size_t marker) {
  if (marker > text.size()) marker = text.size();
  // The offending character is the one that ends just at the marker.
  std::size_t at = marker;
  if (at > 0) {
    --at;
    while (at > 0 && !starts_code_point(text[at])) --at;
  }
  // A marker past a newline points at that newline: its line is the one it ends.
  const std::size_t line_start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
  TextPosition p;
  for (std::size_t i = 0; i < line_start; ++i) p.line += text[i] == '\n';
  for (std::size_t i = line_start; i < at; ++i) p.column += starts_code_point(text[i]);
  std::size_t line_end = text.find('\n', line_start);
  if (line_end == std::string_view::npos) line_end = text.size();
  p.line_text = text.substr(line_start, line_end - line_start);
  return p;
}

std::string pointed_message(std::string_view name, std::string_view text, std::size_t marker,
                            std::string_view message) {
  const TextPosition p = position_before(text, marker);
  std::string out(name);
  out += ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": ";
  out += message;
  out += "\n";
  out += p.line_text;
  out += "\n";
  std::size_t column = 1;
  for (std::size_t i = 0; i < p.line_text.size() && column < p.column; ++i) {
    if (!starts_code_point(p.line_text[i])) continue;
    out += p.line_text[i] == '\t' ? '\t' : ' ';
    ++column;
  }
  out += "^\n";
  return out;
}

}  // namespace tildefmt::cli
