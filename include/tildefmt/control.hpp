#pragma once

// The control string of a variadic call: a literal, checked when the
// program is compiled, or a text known only at run time, marked with
// tildefmt::runtime.

#include <concepts>
#include <string_view>
#include <type_traits>

namespace tildefmt {

/// A control string known only at run time, for the variadic calls:
///
///   std::string control = load_template();
///   tildefmt::format(tildefmt::runtime(control), 3);
struct runtime_control {
  std::string_view text;
};

inline runtime_control runtime(std::string_view text) noexcept { return {text}; }

/// The control string of a call taking arguments of types `Args`. It is
/// made from a literal (checked at compile time) or from
/// `tildefmt::runtime(text)`.
template <typename... Args>
class basic_format_string {
 public:
  template <typename S>
  requires std::convertible_to<const S&, std::string_view>
  consteval basic_format_string(const S& literal)  // NOLINT: implicit, as a literal is written
      : text_(literal), literal_(true) {}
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
