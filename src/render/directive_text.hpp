#pragma once

// How each directive writes its text, once, over any TextOutput: the
// interpreter's handlers call these on the Module's output (ModuleOutput)
// while the rendering procedures are the built-in ones, and the plan
// writer calls the very same functions on its sink. What needs rendering
// through `obj->string`, `format:num->str-padded` or a program's procedure
// is rendered by the caller; these write what it gives them.
//
// Padding is a parameter: Unpadded, or a callable that decides the PadPlan
// for a text's length (each caller decides it as `format:pad-str` would).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "render/padding.hpp"
#include "render/text_output.hpp"
#include "runtime/fixnum_text.hpp"
#include "runtime/number.hpp"
#include "runtime/object.hpp"

namespace tildefmt {

// No padding: the text is written as it is.
struct Unpadded {};

template <typename P>
concept TextPadding = std::same_as<P, Unpadded> || requires(const P& p, std::size_t length) {
  { p(length) } -> std::same_as<PadPlan>;
};

// Room for the longest fixnum text and a radix prefix.
inline constexpr std::size_t k_digits_room = k_max_fixnum_text + 2;

// `prefix`, then the digits of `n` in `radix`, written at `at`. Decimal
// digits are written inline (one per element of a joined list).
[[gnu::always_inline]] inline std::string_view digits_text(char* at, std::int64_t n, int radix,
                                                           std::string_view prefix) noexcept {
  if (!prefix.empty()) std::memcpy(at, prefix.data(), prefix.size());
  char* start = at + prefix.size();
  char* end = radix == 10 ? write_decimal(start, n) : write_fixnum(start, n, radix);
  return {at, static_cast<std::size_t>(end - at)};
}

// A fixnum as ~D ~B ~O ~X write it (and ~A in radix 10): the prefix and the
// digits, one piece, padded as `pad` decides. Unpadded digits are written
// in place where the output allows it.
template <TextOutput O, TextPadding P>
[[gnu::always_inline]] inline void write_fixnum_text(O& out, std::int64_t n, int radix,
                                                     std::string_view prefix, const P& pad) {
  if constexpr (std::same_as<P, Unpadded>) {
    if (char* at = out.reserve(k_digits_room)) {
      out.commit(at + digits_text(at, n, radix, prefix).size());
      return;
    }
    char text[k_digits_room];
    out.bytes(digits_text(text, n, radix, prefix));
  } else {
    char text[k_digits_room];
    std::string_view digits = digits_text(text, n, radix, prefix);
    out.padded(digits, pad(digits.size()));
  }
}

// A string argument as ~A writes it: whole, or padded as `pad` decides.
template <TextOutput O, TextPadding P>
[[gnu::always_inline]] inline void write_string_text(O& out, const Value& s, const P& pad) {
  if constexpr (std::same_as<P, Unpadded>) {
    put_string_value(out, s);
  } else {
    const auto& str = *detail::as<detail::String>(s);
    out.padded(str, pad(str.size()));
  }
}

// ~A / ~S of what needs no rendering: a fixnum's decimal digits, or a
// string in display mode. False for anything else, which the caller renders.
template <TextOutput O, TextPadding P>
[[gnu::always_inline]] inline bool write_plain_object(O& out, const Value& arg, bool slashify, const P& pad) {
  if (arg.is_fixnum()) {
    write_fixnum_text(out, arg.fixnum_value(), 10, {}, pad);
    return true;
  }
  if (arg.is_string() && !slashify) {
    write_string_text(out, arg, pad);
    return true;
  }
  return false;
}

// Whether a rendered string is held by nobody else, so an output may take
// it over instead of copying it.
inline bool unshared(const Value& v) noexcept { return v.object()->refcount == 1 && !v.object()->immortal; }

// A freshly rendered text (a string Value): taken over when unpadded and
// held by nobody else, or padded as `pad` decides.
template <TextOutput O, TextPadding P>
inline void write_rendered(O& out, const Value& text, const P& pad) {
  auto& s = *detail::as<detail::String>(text);
  if constexpr (std::same_as<P, Unpadded>) {
    if constexpr (requires { out.string_value(text); }) {
      out.string_value(text);
    } else if (unshared(text)) {
      out.fresh_text(s);
    } else {
      out.text(s, 0, s.size());
    }
  } else {
    out.padded(s, pad(s.size()));
  }
}

// ~C: the character alone, or with `@` its read syntax as `render()` gives
// it (a string Value).
template <TextOutput O, typename Render>
inline void write_character(O& out, char32_t c, bool read_syntax, Render&& render) {
  if (!read_syntax) {
    put_char(out, c);
    return;
  }
  write_rendered(out, render(), Unpadded{});
}

// What ~P writes after `number`: "s" or nothing, "ies" or "y" (`y_form`).
inline std::string_view plural_suffix(const Value& number, bool y_form) {
  if (numbers_equal(number, Value::fixnum(1))) return y_form ? "y" : "";
  return y_form ? "ies" : "s";
}

template <TextOutput O>
inline void write_plural(O& out, const Value& number, bool y_form) {
  std::string_view suffix = plural_suffix(number, y_form);
  if (!suffix.empty()) out.bytes(suffix);
}

// The count directives (~% ~| ~~ ~_ ~T...): `count` copies of `c` as one
// piece, or without a count the character alone.
template <TextOutput O>
[[gnu::always_inline]] inline void write_repeated(O& out, char32_t c, std::optional<std::size_t> count) {
  if (count) {
    out.repeated(c, *count);
  } else {
    put_char(out, c);
  }
}

}  // namespace tildefmt
