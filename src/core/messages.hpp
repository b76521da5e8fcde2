#pragma once

// The formatter's message texts. They are control strings for
// format:error: "~~" prints as one tilde, and ~a, ~c and ~:p take the
// message arguments. The messages of the directive syntax, which the
// checker of control strings reports too, are in the public
// tildefmt/detail/directive_messages.hpp.

#include "tildefmt/detail/directive_messages.hpp"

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
// Arguments
inline constexpr const char* missing_argument = "missing argument(s)";
// Conditionals
inline constexpr const char* not_positive_integer = "argument not a positive integer";
inline constexpr const char* no_second_clause = "no second clause in ~~:[";
// Iteration and escape
inline constexpr const char* expected_list = "expected a list argument";
inline constexpr const char* expected_list_of_lists = "expected a list of lists argument";
inline constexpr const char* expected_list_arguments = "expected list arguments";
// Text directives
inline constexpr const char* c_expects_character = "~~c expects a character";
inline constexpr const char* p_expects_number = "~~p expects a number argument";
inline constexpr const char* y_string_output = "~~y not supported with string output";
// Number directives
inline constexpr const char* not_a_number = "argument not a number";
inline constexpr const char* comma_width_not_positive = "comma width must be a positive integer";

}  // namespace tildefmt::msg

namespace tildefmt::msg {
// Limits
inline constexpr const char* nesting_too_deep = "control string nested too deeply";
inline constexpr const char* too_many_runs = "too many clause, pass and indirection runs in one call";
inline constexpr const char* renderings_too_deep_for_stack =
    "obj->string: custom types nest renderings too deeply for the stack";
inline constexpr const char* too_much_work = "too much work in one call";
inline constexpr const char* output_too_long = "output of one call longer than ~a characters";
}  // namespace tildefmt::msg
