#pragma once

// The formatter's message texts. They are control strings for
// format:error: "~~" prints as one tilde, and ~a, ~c and ~:p take the
// message arguments.

namespace tildefmt::msg {

// The entry
inline constexpr const char* not_enough_arguments = "not enough arguments";
inline constexpr const char* illegal_destination = "illegal destination `~a'";
inline constexpr const char* illegal_format_string_arg = "illegal format string `~a'";
inline constexpr const char* superfluous_arguments = "~a superfluous argument~:p";
inline constexpr const char* missing_arguments_count = "~a missing argument~:p";
// The error path
inline constexpr const char* diagnostic_prefix = "FORMAT: ";
inline constexpr const char* diagnostic_args = ", ARGS: ~a~%";
inline constexpr const char* position_suffix = ", POS: \"~a\"";
inline constexpr const char* position_marker = "<--";
inline constexpr const char* host_error = "format: error in argument parsing";
// The interpreter loop
inline constexpr const char* illegal_format_string = "illegal format string";
inline constexpr const char* unknown_control_character = "unknown control character `~c'";
// Parameters and modifiers
inline constexpr const char* misplaced_modifier = "misplaced modifier";
inline constexpr const char* illegal_colon_position = "illegal `:' modifier position";
inline constexpr const char* double_at = "double `@' modifier";
inline constexpr const char* one_positive_integer = "one positive integer parameter expected";
// Arguments
inline constexpr const char* missing_argument = "missing argument(s)";
inline constexpr const char* missing_backward_argument = "missing backward argument(s)";
inline constexpr const char* illegal_star_modifier = "illegal modifier `:@' in ~~* directive";
// Conditionals
inline constexpr const char* illegal_bracket_modifier = "illegal modifier in ~~[";
inline constexpr const char* semicolon_outside = "~~; not in ~~[~~] conditional";
inline constexpr const char* semicolon_parameter = "no parameter allowed in ~~;";
inline constexpr const char* illegal_semicolon_modifier = "illegal modifier in ~~;";
inline constexpr const char* missing_open_bracket = "missing ~~[";
inline constexpr const char* bracket_close_modifier = "no modifier allowed in ~~]";
inline constexpr const char* bracket_close_parameter = "no parameter allowed in ~~]";
inline constexpr const char* not_positive_integer = "argument not a positive integer";
inline constexpr const char* no_second_clause = "no second clause in ~~:[";
// Iteration and escape
inline constexpr const char* missing_open_brace = "missing ~~{";
inline constexpr const char* illegal_modifier = "illegal modifier";
inline constexpr const char* brace_close_parameter = "no parameters allowed in ~~}";
inline constexpr const char* expected_list = "expected a list argument";
inline constexpr const char* expected_list_of_lists = "expected a list of lists argument";
inline constexpr const char* expected_list_arguments = "expected list arguments";
inline constexpr const char* too_much_parameters = "too much parameters";
inline constexpr const char* caret_not_numeric = "~~^ expects numeric parameters";
// Indirection and case conversion
inline constexpr const char* illegal_indirection_modifier = "illegal modifier in ~~?";
inline constexpr const char* missing_open_paren = "missing ~~(";
// Text directives
inline constexpr const char* c_expects_character = "~~c expects a character";
inline constexpr const char* p_expects_number = "~~p expects a number argument";
inline constexpr const char* y_string_output = "~~y not supported with string output";
// Number directives
inline constexpr const char* not_a_number = "argument not a number";
inline constexpr const char* r_not_implemented = "~~r not implemented";
inline constexpr const char* comma_width_not_positive = "comma width must be a positive integer";

}  // namespace tildefmt::msg

namespace tildefmt::msg {
// Limits
inline constexpr const char* nesting_too_deep = "control string nested too deeply";
inline constexpr const char* too_many_runs = "too many clause, pass and indirection runs in one call";
}  // namespace tildefmt::msg
