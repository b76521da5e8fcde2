#pragma once

// The output primitives. Every piece of text the formatter produces goes
// through `format:out-str` (directly or through `format:out-char`), each
// reached through its global binding; while both hold their built-ins the
// text is appended to the output buffer directly, converted by the active
// case conversion.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/module.hpp"

namespace tildefmt {

// `format:out-str` on a string value.
void out_str(Module& m, const Value& s);
// `format:out-str` on text that has no Value yet (Latin-1 bytes), as one piece.
void out_latin1(Module& m, std::string_view bytes);
// `format:out-str` on characters [from, from + count) of `text`, as one piece.
void out_text(Module& m, const detail::String& text, std::size_t from, std::size_t count);
// `format:out-str` on `count` copies of `c`, as one piece.
void out_repeated(Module& m, char32_t c, std::size_t count);
// `format:out-char`.
void out_char(Module& m, char32_t c);
// Literal text of a control string: each character is a piece of its own,
// as if written by `format:out-char` one at a time.
void out_literal(Module& m, const detail::String& text, std::size_t from, std::size_t count);

// The output buffer, ready for an append of `count` characters, when a
// piece may be written into it directly: `format:out-str` holds its
// built-in and no case conversion is active. The piece is counted as the
// call's output. Null otherwise; the piece must then go through out_str.
detail::String* direct_buffer(Module& m, std::size_t count);

// Whether a piece goes straight into the output buffer (direct_buffer
// gives it): `format:out-str` holds its built-in and no case conversion is
// active.
bool appends_directly(const Module& m);

// Counts `count` characters of output of the running call, before they
// are written: the formatter's error once the call's output or work passes
// its bound (limits.hpp). Nothing outside a call is counted.
void count_output(Module& m, std::size_t count);

// The most characters of rendered text the running call can still take
// when each costs `work_per_char` units and, if `is_output`, also counts as
// output; unbounded (SIZE_MAX) outside a call. A printer that builds its
// text stops once past this, so data whose text is huge ends the call with
// the budget's error instead of being built whole first.
std::size_t rendered_text_allowance(const Module& m, std::uint64_t work_per_char, bool is_output);

// Whether writing literal text may run a procedure of the program: a
// rebound output primitive, or a case conversion of its own. Such a
// procedure may change the control string in place, so literal text is then
// read one character at a time, each after the one before it is written.
bool literal_output_runs_program(const Module& m);

// The built-in body of `format:out-str`: converts one piece with the active
// case conversion and appends it to the buffer.
void append_piece(Module& m, const detail::String& piece, std::size_t from, std::size_t count);

}  // namespace tildefmt
