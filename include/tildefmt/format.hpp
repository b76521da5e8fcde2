#pragma once

// The variadic calls on the calling thread's default Runtime, and printing
// Values with streams and std::format.

#include <cstdio>
#include <iosfwd>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <version>

#include "tildefmt/printer.hpp"
#include "tildefmt/runtime.hpp"
#include "tildefmt/value.hpp"

#if defined(__cpp_lib_format)
#include <format>
#endif

namespace tildefmt {

/// The Runtime the free functions below use: one per thread, made the first
/// time the thread asks for it and destroyed when the thread ends. Setting
/// its globals or ports changes what those calls do on this thread.
Runtime& default_runtime();

/// `(format #f control args ...)` as UTF-8 text, on the default Runtime.
///
///   std::string s = tildefmt::format("~a has ~d item~:p", "box", 3);  // "box has 3 items"
///   tildefmt::format("~{~a~^, ~}", std::vector{1, 2, 3});              // "1, 2, 3"
///   tildefmt::format(tildefmt::runtime(text), 3);  // a control string known only at run time
template <typename... A>
requires(!detail::value_argument_list<A...>) std::string
    format(format_string<A...> control, const A&... args) {
  return default_runtime().format(control, args...);
}
/// The arguments given as Values, the control string as any text.
inline std::string format(std::string_view control, std::span<const Value> args) {
  return default_runtime().format(control, args);
}

/// Appends the output to a string.
///
///   std::string s;
///   tildefmt::format_to(s, "~a items~%", 42);  // s == "42 items\n"
template <typename... A>
requires(!detail::value_argument_list<A...>) void format_to(std::string& out, format_string<A...> control,
                                                            const A&... args) {
  default_runtime().format_to(out, control, args...);
}

/// Writes the output to an output iterator; returns the iterator past it.
///
///   std::vector<char> v;
///   tildefmt::format_to(std::back_inserter(v), "~5,'0d", 42);  // v holds "00042"
template <typename It, typename... A>
requires std::output_iterator<It, char> &&(!detail::value_argument_list<A...>)It
    format_to(It out, format_string<A...> control, const A&... args) {
  return default_runtime().format_to(out, control, args...);
}

/// The number of bytes the output takes.
///
///   tildefmt::formatted_size("~a items~%", 42);  // 9
template <typename... A>
requires(!detail::value_argument_list<A...>) std::size_t
    formatted_size(format_string<A...> control, const A&... args) {
  return default_runtime().formatted_size(control, args...);
}

/// Writes the output to standard output, a C stream or a C++ stream.
///
///   tildefmt::print("~a items~%", 3);
///   tildefmt::print(stderr, "~a items~%", 3);
///   tildefmt::print(std::cout, "~a items~%", 3);
template <typename... A>
requires(!detail::value_argument_list<A...>) void print(format_string<A...> control, const A&... args) {
  default_runtime().print(control, args...);
}
template <typename... A>
requires(!detail::value_argument_list<A...>) void print(std::FILE* stream, format_string<A...> control,
                                                        const A&... args) {
  default_runtime().print(stream, control, args...);
}
template <typename... A>
requires(!detail::value_argument_list<A...>) void print(std::ostream& stream, format_string<A...> control,
                                                        const A&... args) {
  default_runtime().print(stream, control, args...);
}

/// A Value's display text on a stream, as `~a` writes it.
///
///   std::cout << tildefmt::read("(1 \"two\")");  // (1 two)
std::ostream& operator<<(std::ostream& out, const Value& v);

}  // namespace tildefmt

#if defined(__cpp_lib_format)
/// `{}` writes a Value's display text, `{:s}` its read syntax (as `~s`).
///
///   std::format("{} {:s}", tildefmt::make_string("a"), tildefmt::make_string("a"));  // a "a"
template <>
struct std::formatter<tildefmt::Value, char> {
  bool read_syntax = false;
  constexpr auto parse(std::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == 's') {
      read_syntax = true;
      ++it;
    }
    if (it != ctx.end() && *it != '}') throw std::format_error("tildefmt::Value: only {} and {:s}");
    return it;
  }
  template <typename Context>
  auto format(const tildefmt::Value& v, Context& ctx) const {
    std::string text = read_syntax ? tildefmt::write_string(v) : tildefmt::display_string(v);
    return std::copy(text.begin(), text.end(), ctx.out());
  }
};
#endif
