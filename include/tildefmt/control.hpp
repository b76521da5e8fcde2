#pragma once

// The control string of a variadic call: a literal, checked when the
// program is compiled, or a text known only at run time, marked with
// tildefmt::runtime.

#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "tildefmt/check.hpp"

namespace tildefmt {

/// What a literal control string that the formatter would reject shows at
/// compile time. Each array names a problem, and the compiler's error shows
/// the subscript that is out of its bounds: for a directive, the byte
/// offset at which the formatter's diagnostic puts its marker "<--" (just
/// past the offending character); for the argument count, one more than the
/// number of arguments the string takes. For example, with g++:
///
///   tildefmt::format("~a ~q", 1);
///   // error: array subscript value '5' is outside the bounds of array
///   //   'tildefmt::control_string_error::unknown_control_character_at_byte'
///   // in 'constexpr' expansion of 'tildefmt::basic_format_string<int>("~a ~q")'
namespace control_string_error {
#define TILDEFMT_CONTROL_STRING_ERRORS(X) \
  X(illegal_format_string)                \
  X(unknown_control_character)            \
  X(misplaced_modifier)                   \
  X(illegal_colon_position)               \
  X(double_at)                            \
  X(one_positive_integer)                 \
  X(missing_backward_argument)            \
  X(illegal_star_modifier)                \
  X(illegal_bracket_modifier)             \
  X(semicolon_outside)                    \
  X(semicolon_parameter)                  \
  X(illegal_semicolon_modifier)           \
  X(missing_open_bracket)                 \
  X(bracket_close_modifier)               \
  X(bracket_close_parameter)              \
  X(missing_open_brace)                   \
  X(illegal_modifier)                     \
  X(brace_close_parameter)                \
  X(too_much_parameters)                  \
  X(caret_not_numeric)                    \
  X(illegal_indirection_modifier)         \
  X(missing_open_paren)                   \
  X(r_not_implemented)
#define TILDEFMT_CONTROL_STRING_ERROR_ARRAY(name) inline constexpr char name##_at_byte[1] = {};
TILDEFMT_CONTROL_STRING_ERRORS(TILDEFMT_CONTROL_STRING_ERROR_ARRAY)
#undef TILDEFMT_CONTROL_STRING_ERROR_ARRAY
// A problem of a message not listed above.
inline constexpr char rejected_by_the_formatter_at_byte[1] = {};
// The bad byte is the one before the subscript.
inline constexpr char invalid_utf8_before_byte[1] = {};
inline constexpr char superfluous_arguments_the_string_takes_one_less_than[1] = {};
inline constexpr char missing_arguments_the_string_takes_one_less_than[1] = {};
}  // namespace control_string_error

namespace detail {

// Reads `array[index]`, which is out of bounds: a compile error at compile
// time. Never called at run time (the constructor that calls it is
// consteval).
constexpr char control_string_rejected(const char (&array)[1], std::size_t index) {
  return array[index < 1 ? 1 : index];
}

// Makes a literal control string that `check_control` finds a problem in
// for every run, or that takes a fixed number of arguments other than
// `given`, a compile error.
constexpr void check_literal_control(std::string_view text, std::size_t given) {
  ControlCheck check = check_control(text);
  for (std::size_t i = 0; i < check.problem_count; ++i) {
    const ControlProblem& p = check.problems[i];
    if (!p.always) continue;
    // Compared by their text: the addresses of string literals are not
    // constants every compiler compares.
    std::string_view message = p.message;
    if (message == msg::invalid_utf8) {
      control_string_rejected(control_string_error::invalid_utf8_before_byte, p.byte_offset + 1);
    }
#define TILDEFMT_CONTROL_STRING_ERROR_CASE(name) \
  if (message == msg::name) control_string_rejected(control_string_error::name##_at_byte, p.byte_offset);
    TILDEFMT_CONTROL_STRING_ERRORS(TILDEFMT_CONTROL_STRING_ERROR_CASE)
#undef TILDEFMT_CONTROL_STRING_ERROR_CASE
    control_string_rejected(control_string_error::rejected_by_the_formatter_at_byte, p.byte_offset);
  }
  if (check.arguments && *check.arguments < given) {
    control_string_rejected(control_string_error::superfluous_arguments_the_string_takes_one_less_than,
                            *check.arguments + 1);
  }
  if (check.arguments && *check.arguments > given) {
    control_string_rejected(control_string_error::missing_arguments_the_string_takes_one_less_than,
                            *check.arguments + 1);
  }
}

}  // namespace detail

/// A control string known only at run time, for the variadic calls:
///
///   std::string control = load_template();
///   tildefmt::format(tildefmt::runtime(control), 3);
struct runtime_control {
  std::string_view text;
};

inline runtime_control runtime(std::string_view text) noexcept { return {text}; }

/// The control string of a call taking arguments of types `Args`. It is
/// made from a literal, checked at compile time against the formatter as
/// loaded (the parameter characters and the directive table it starts
/// with), or from `tildefmt::runtime(text)`, checked when the call runs.
template <typename... Args>
class basic_format_string {
 public:
  template <typename S>
  requires std::convertible_to<const S&, std::string_view>
  consteval basic_format_string(const S& literal)  // NOLINT: implicit, as a literal is written
      : text_(literal), literal_(true) {
    detail::check_literal_control(text_, sizeof...(Args));
  }
  basic_format_string(runtime_control r) noexcept : text_(r.text) {}  // NOLINT

  constexpr std::string_view get() const noexcept { return text_; }
  // A literal's bytes live as long as the program and never change.
  constexpr bool is_literal() const noexcept { return literal_; }

 private:
  std::string_view text_;
  bool literal_ = false;
};

template <typename... Args>
using format_string = basic_format_string<std::type_identity_t<Args>...>;

}  // namespace tildefmt
