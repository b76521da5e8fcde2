#pragma once

// Every fixed limit of the library, with the reason for its value.

#include <cstddef>
#include <cstdint>

namespace tildefmt::limits {

// Nested interpreter runs (conditional clauses, iteration bodies, indirect
// control strings) inside one `format` call. Each level costs a few hundred
// bytes of C++ stack and rescans its text once per enclosing level; real
// control strings nest a handful of levels. 200 levels stay far inside the
// smallest thread stack we support (512 KiB) while leaving room for any
// hand-written template.
inline constexpr int k_max_run_depth = 200;

// Renderings of `obj->string` active at once on one thread. Only a custom
// type whose predicate or renderer calls `obj->string` again nests them;
// each level costs a few C++ frames, and the same 200 as for nested runs
// keeps a renderer that recurses without end from exhausting the stack.
inline constexpr int k_max_render_depth = 200;

// Interpreter runs (every clause, pass and indirect string is one) in one
// top-level `format` call. Nested counts multiply (`~1000{~1000{...~}~}`),
// so without a bound a short control string could keep a call busy for
// hours. A run costs 30 to 100 ns, so 2^24 runs are at most a second or two
// while still allowing iteration over a list of sixteen million elements.
// What one run does is bounded by the work budget below.
inline constexpr std::uint64_t k_max_runs_per_call = std::uint64_t{1} << 24;

// The work of one top-level `format` call, nested calls made by its hooks
// included, in units of roughly a nanosecond of this machine's time (a
// 2-core x86-64 VM; measured with a release build):
//   a run                                        32 units   (30-90 ns)
//   a character of a run's control text          8 units    (2.7 ns literal,
//                                                            11 ns tilde-newline)
//   a character of output, wherever it goes      1 unit     (0.6 ns)
//   a digit of a number that is not a fixnum     64 units   (27-70 ns)
//   a character of other rendered data (~S, ~Y)  8 units    (10 ns)
// A run is charged its whole text, as the scan reads it; compiled and
// planned calls are charged the same, so every way of running a call ends
// at the same point. 2^31 units bound every call to about 2 s on this
// machine (3 s for text that is all tilde-newlines), and still allow an
// output of 2^30 characters or a report over millions of records.
inline constexpr std::uint64_t k_max_work_per_call = std::uint64_t{1} << 31;
inline constexpr std::uint64_t k_run_work = 32;
inline constexpr std::uint64_t k_text_work = 8;
inline constexpr std::uint64_t k_digit_work = 64;
inline constexpr std::uint64_t k_render_work = 8;

// Procedure applications active at once in one Module: hooks, custom
// renderers and other program procedures that call back into the formatter
// (or into each other) nest C++ frames, a few kilobytes per level at most.
// A thousand levels stay within a 4 MiB stack; a program whose hooks call
// each other without end gets a clear error instead of a stack overflow.
// On a smaller stack the measure of the stack left (runtime/stack_guard.hpp)
// stops it first, with the same error.
inline constexpr int k_max_apply_depth = 1000;

// Code points in one string the formatter builds (the output of a call, a
// padded field, a repeated character). 2^30 characters is 1 GiB of Latin-1
// text or 4 GiB of wide text: no sensible formatting result is larger, and
// a request past it (a count like 10^12 given through `v`) is refused before
// anything is allocated.
inline constexpr std::size_t k_max_string_length = std::size_t{1} << 30;

// Characters of output one top-level `format` call produces in all: every
// piece handed to the output primitives (whether it lands in the buffer, a
// program's hook or its case conversion) and every character `~Y` writes to
// a port, nested calls made by its hooks included. The same 2^30 as for one
// string: a call past it is refused before the piece that would cross it.
inline constexpr std::uint64_t k_max_output_per_call = k_max_string_length;

// Nesting depth of data the reader accepts. The reader keeps its own stack
// on the heap, so the bound is only about memory: ten million levels is
// ~1 GiB of nested lists, well beyond any datum a user types.
inline constexpr std::size_t k_max_read_depth = 10'000'000;

// Elements of one vector that `make-vector` builds. 2^27 elements are 1 GiB
// of values; a larger request is refused before anything is allocated.
inline constexpr std::size_t k_max_vector_length = std::size_t{1} << 27;

// Largest decimal exponent that `string->number` turns into an exact
// number ("#e1e100000"). 10^100000 is a 41 KiB bignum built in about half a
// millisecond; a larger exponent in text is refused instead of building a
// number of unbounded size.
inline constexpr long k_max_exact_exponent = 100'000;

// Bits of an exact integer, and of each side of an exact ratio. GMP aborts
// the process when an allocation fails, so it is never asked to build a
// number past this: text is measured before it is converted, a product is
// refused from the sizes of its factors, and every other result is checked
// before it becomes a Value. 2^3,321,928 is just under 10^1,000,000, so
// every exact integer prints in at most a million decimal digits (the same
// idea as CPython's limit on int/str conversion, set far higher because
// GMP converts in well under a second at this size). A number this large
// is 406 KiB; one operation on two of them needs at most twice that.
inline constexpr std::size_t k_max_integer_bits = 3'321'928;

// Decimal digits of the largest exact integer (see above).
inline constexpr std::size_t k_max_integer_digits = 1'000'000;

// C++ stack kept free on every thread. Nested runs, renderings and
// procedure applications (hooks, renderers and predicates that call back
// into the formatter) each measure the stack left before they go deeper
// and stop with their nesting error when less than this remains, so a
// recursion that no depth bound catches (a renderer re-entering `format`)
// ends in a clear error on any stack, down to the smallest supported one
// (512 KiB). What is left serves the error: the exception, and the
// diagnostic, which may run a few short `format` calls at that depth.
inline constexpr std::size_t k_stack_reserve = std::size_t{96} << 10;

// The part of that reserve the diagnostic of an error may itself use: while
// one is written the guard stops work only when less than this is left.
inline constexpr std::size_t k_stack_reserve_for_errors = std::size_t{32} << 10;

}  // namespace tildefmt::limits
