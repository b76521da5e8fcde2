#pragma once

// A control text whose every directive can be written without running any
// program code and without reading the module's state while it runs: plain
// text, objects and numbers with constant parameters, counted newlines,
// spaces and tildes, iterations over a list, conditionals and the escape.
// A `format` call on such a text with its hooks at their built-ins is run
// straight from the plan into a fresh string, with no interpreter runs at
// all. Whatever the plan cannot write exactly as the interpreter would (an
// argument the directive refuses, a missing argument, a run budget
// exceeded) makes the call start over on the interpreter, which has seen
// nothing of the attempt: nothing observable happens before the plan
// succeeds, and nothing the plan calls goes through the error path.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "interpreter/run.hpp"
#include "render/padding.hpp"

namespace tildefmt {

struct Plan {
  struct Op {
    enum class Kind : unsigned char {
      literal,         // text [from, from + length) of the control string
      short_literal,   // the same, of Latin-1 text short enough to keep in `bytes`
      object,          // ~A / ~S
      integer,         // ~D ~B ~O ~X
      repeat,          // `count` copies of `ch`
      character,       // ~C: an argument, or `ch` when given as a parameter
      plural,          // ~P
      caret,           // ends the run when no arguments remain
      iterate,         // ~{ ~} (rest: ~@{ ~}; sublists: ~:{ ~}) over `sub[0]`
      choose_number,   // ~[ ~; ~] with `sub` the clauses
      choose_if_else,  // ~:[ ~; ~]
      choose_if        // ~@[ ~]
    };
    explicit Op(Kind k) noexcept : kind(k) {}
    Kind kind;
    bool slashify = false;   // object: ~S
    bool pad_left = false;   // object: the @ modifier
    bool padded = false;     // object / integer: parameters given
    bool prefix = false;     // integer: the @ modifier (radix prefix)
    bool readproof = false;  // object: the : modifier
    bool grouped = false;    // integer: the : modifier (digit groups)
    Modifier modifier = Modifier::none;
    bool rest = false;         // iterate: over the remaining arguments
    bool sublists = false;     // iterate: each element an argument list
    bool joins = false;        // iterate: the body is ~A/~S/~D-like, ~^ and a short literal
    bool idle_limit = false;   // iterate: `count` is the default, which counts only passes taking nothing
    bool back = false;         // plural: the : modifier (the previous argument)
    bool at_form = false;      // character: ~@C (read syntax); plural: y / ies
    bool has_default = false;  // choose_number: the last clause follows ~:;
    bool constant_selector = false;
    std::uint8_t radix = 10;
    char32_t ch = 0;
    std::size_t from = 0;
    std::size_t length = 0;
    // short_literal: the text, copied whole in one fixed-size move.
    // object / integer: the short text that follows the directive, its
    // `suffix_length` bytes written after the value (one operation fewer
    // to dispatch than the value and the text apart).
    static constexpr std::size_t k_short = 16;
    char bytes[k_short] = {};
    std::uint8_t suffix_length = 0;
    bool ascii_bytes = true;  // `bytes` holds ASCII only: an output of UTF-8 copies them as they are
    std::size_t count = 0;    // repeat: copies; iterate: pass limit
    Value selector_value;     // choose_*: the constant selector
    // object / integer with parameters: what `format:pad-str` is handed
    PadRequest pad;
    // integer: the directive's parameters, for numbers other than fixnums
    std::vector<Value> params;
    // The same decoded once, when its numbers allow it.
    std::optional<SettledPadding> settled;
    std::vector<std::unique_ptr<Plan>> sub;
  };
  std::vector<Op> ops;
  // The work the interpreter charges a run of the text (limits.hpp).
  std::uint64_t run_work = 0;
  // Nesting of the runs the interpreter would make, this one included.
  int depth = 1;
  // Whether a clause or body is collected, which assumes the characters
  // `format:parameter-characters` is loaded with.
  bool collects = false;
};

// The plan of `text`, or null when some directive of it is not one a plan
// writes.
std::unique_ptr<Plan> compile_plan(const TextSpan& text);

// Writes the output of `(format #f control args...)`, the call's arguments
// `a`, from `plan` (the control string's) into `output` with at most
// `budget` runs: true with the runs made in `runs`, or false when the
// interpreter must make the call. Nothing anyone can see has happened then
// but what was written into `output`. The work is charged to the module as
// the interpreter charges it, starting from `budget.work`, and the
// output to `budget.output`; the call falls to the interpreter when
// either passes its budget.
bool write_plan(Module& m, const Plan& plan, std::span<const Value> a, std::uint64_t budget,
                detail::String& output, std::uint64_t& runs);

}  // namespace tildefmt
