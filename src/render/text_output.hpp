#pragma once

// What every directive's text is written to: the TextOutput concept. Two
// outputs have it: the plan's OutputSink (interpreter/output_sink.hpp),
// which fills a fresh Scheme string through a buffer, and ModuleOutput
// (core/output.hpp), which writes each piece through `format:out-str` into
// the Module's output buffer as the interpreter's handlers do. A directive's
// writer (directive_text.hpp) is written once over either.
//
// Each call is one piece of output. Pieces are Latin-1 bytes or parts of
// Scheme strings (wide ones too). An output that cannot take a piece (grown
// past its limit) throws.

#include <concepts>
#include <cstddef>
#include <string_view>

#include "render/padding.hpp"
#include "runtime/object.hpp"

namespace tildefmt {

template <typename O>
concept TextOutput = requires(O o, std::string_view b, const char (&sixteen)[16], const detail::String& s,
                              detail::String& fresh, const PadPlan& plan, char* at) {
  o.bytes(b);                                 // Latin-1 bytes
  o.short_bytes(sixteen, std::size_t{1});     // the first n (<= 16) of 16 readable bytes
  o.text(s, std::size_t{0}, std::size_t{0});  // characters [from, from + count) of a string
  o.fresh_text(fresh);                        // a whole string nobody else holds (may be taken over)
  o.repeated(U' ', std::size_t{1});           // count copies of a character
  o.padded(b, plan);                          // Latin-1 text fitted as the plan says
  o.padded(s, plan);                          // a string fitted as the plan says
  // Room for n bytes written in place, or null (then write them as bytes).
  { o.reserve(std::size_t{1}) } -> std::same_as<char*>;
  o.commit(at);  // the bytes reserved are written up to `at`
  o.finish();    // the writing is complete: flush what is buffered
};

// One character written alone. An output may tell it from a run of one
// (the Module's output sends it through `format:out-char`); by default it
// is one.
template <TextOutput O>
[[gnu::always_inline]] inline void put_char(O& out, char32_t c) {
  if constexpr (requires { out.character(c); }) {
    out.character(c);
  } else {
    out.repeated(c, 1);
  }
}

// A string argument written whole. An output may hand the string object
// itself on (a rebound `format:out-str` sees the argument); by default its
// characters are written.
template <TextOutput O>
[[gnu::always_inline]] inline void put_string_value(O& out, const Value& s) {
  if constexpr (requires { out.string_value(s); }) {
    out.string_value(s);
  } else {
    const auto& str = *detail::as<detail::String>(s);
    out.text(str, 0, str.size());
  }
}

}  // namespace tildefmt
