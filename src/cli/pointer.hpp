#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tildefmt::cli {

// A place in a control text as an editor names it: the line and column of
// the character just before `marker` (the formatter's "<--" stands just past
// the offending character), counted from 1, columns in code points.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
  std::string_view line_text;  // the whole line, without its newline
};
TextPosition position_before(std::string_view text, std::size_t marker);

// "NAME:LINE:COLUMN: MESSAGE", the line itself and a caret under the column
// (a tab in the line stays a tab above the caret, so it lines up), each
// ending in a newline.
//
//   pointed_message("c.txt", "ab~zcd", 4, "unknown control character `z'")
//   // c.txt:1:4: unknown control character `z'\nab~zcd\n   ^\n
std::string pointed_message(std::string_view name, std::string_view text, std::size_t marker,
                            std::string_view message);

}  // namespace tildefmt::cli
