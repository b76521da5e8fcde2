#pragma once

// The messages of the directive syntax and its use: what the interpreter
// reports when it runs a control string, and the checker of control
// strings before it runs. They are control strings for format:error: "~~"
// prints as one tilde and ~c takes the directive character.

namespace tildefmt::msg {

// The interpreter loop and the parameters
inline constexpr const char* illegal_format_string = "illegal format string";
inline constexpr const char* unknown_control_character = "unknown control character `~c'";
inline constexpr const char* misplaced_modifier = "misplaced modifier";
inline constexpr const char* illegal_colon_position = "illegal `:' modifier position";
inline constexpr const char* double_at = "double `@' modifier";
inline constexpr const char* one_positive_integer = "one positive integer parameter expected";
inline constexpr const char* missing_backward_argument = "missing backward argument(s)";
inline constexpr const char* illegal_star_modifier = "illegal modifier `:@' in ~~* directive";
inline constexpr const char* illegal_bracket_modifier = "illegal modifier in ~~[";
inline constexpr const char* semicolon_outside = "~~; not in ~~[~~] conditional";
inline constexpr const char* semicolon_parameter = "no parameter allowed in ~~;";
inline constexpr const char* illegal_semicolon_modifier = "illegal modifier in ~~;";
inline constexpr const char* missing_open_bracket = "missing ~~[";
inline constexpr const char* bracket_close_modifier = "no modifier allowed in ~~]";
inline constexpr const char* bracket_close_parameter = "no parameter allowed in ~~]";
inline constexpr const char* missing_open_brace = "missing ~~{";
inline constexpr const char* illegal_modifier = "illegal modifier";
inline constexpr const char* brace_close_parameter = "no parameters allowed in ~~}";
inline constexpr const char* too_much_parameters = "too much parameters";
inline constexpr const char* caret_not_numeric = "~~^ expects numeric parameters";
inline constexpr const char* illegal_indirection_modifier = "illegal modifier in ~~?";
inline constexpr const char* missing_open_paren = "missing ~~(";
// Found only by check_control: a run accepts these without a word.
inline constexpr const char* unclosed_bracket = "~~[ without its ~~]";
inline constexpr const char* unclosed_brace = "~~{ without its ~~}";
inline constexpr const char* unclosed_paren = "~~( without its ~~)";
inline constexpr const char* r_not_implemented = "~~r not implemented";
// The C++ interface's decoding of a control string, followed by the offset.
inline constexpr const char* invalid_utf8 = "invalid UTF-8 at byte ";

}  // namespace tildefmt::msg
