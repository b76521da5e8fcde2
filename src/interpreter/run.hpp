#pragma once

// One run of the directive interpreter (`format:format-work`) over one
// control text and one argument list. Conditionals, iterations and
// indirection interpret their texts through nested runs; each run has its
// own variables and all share the module's globals.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "core/module.hpp"
#include "interpreter/arg_list.hpp"
#include "tildefmt/detail/directive.hpp"

namespace tildefmt {

// A piece of a control string: the clause and body texts are views of the
// string they were cut from, not copies.
struct TextSpan {
  Value owner;  // the string object
  std::size_t from = 0;
  std::size_t length = 0;

  const detail::String& string() const { return *detail::as<detail::String>(owner); }
  // The text as a new string, for a program's own `format:format-work`.
  Value copy() const;
};

// The parameters of the current directive, in written order; an omitted
// parameter is #f. Inline storage keeps the usual few off the heap.
class Params {
 public:
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const Value& operator[](std::size_t i) const noexcept {
    return i < k_inline ? inline_[i] : more_[i - k_inline];
  }
  void push_back(Value v);
  void clear() noexcept;
  std::span<const Value> span();  // contiguous view (moves to the heap if needed)
  Value to_list() const;

 private:
  static constexpr std::size_t k_inline = 6;
  std::array<Value, k_inline> inline_;
  std::vector<Value> more_;
  std::vector<Value> flat_;
  std::size_t size_ = 0;
};

// The clause texts of a conditional: a few inline, more on the heap, so an
// ordinary conditional costs no allocation per run.
class ClauseList {
 public:
  std::size_t size() const noexcept { return size_; }
  const TextSpan& operator[](std::size_t i) const noexcept {
    return i < k_inline ? inline_[i] : more_[i - k_inline];
  }
  const TextSpan& front() const noexcept { return inline_[0]; }
  void push_back(TextSpan t) {
    if (size_ < k_inline) {
      inline_[size_] = std::move(t);
    } else {
      more_.push_back(std::move(t));
    }
    ++size_;
  }
  void clear() noexcept {
    for (std::size_t i = 0; i < size_ && i < k_inline; ++i) inline_[i] = TextSpan();
    more_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::size_t k_inline = 4;
  std::array<TextSpan, k_inline> inline_;
  std::vector<TextSpan> more_;
  std::size_t size_ = 0;
};

// How the scan goes on after a directive: with the text after it, or not
// at all (`~^`, or a directive cut off by the end of the text).
enum class Next : unsigned char { text, stop };

class Run;
using Handler = Next (*)(Run&);

enum class CondType : unsigned char { none, if_then, if_else_then, num_case };
enum class IterType : unsigned char { none, list, sublists, rest_args, rest_sublists };

class Run {
 public:
  ~Run();
  Run(Module& module, const TextSpan& text, ArgList& args);

  // Interprets the text and returns the final argument position.
  std::size_t execute();
  // The checks every run makes when it starts: nesting depth and the run
  // budget of the call.
  void enter();
  // The scan from `pos` on, at the start of literal text.
  std::size_t scan();

  Module& m;
  const TextSpan& text;
  const detail::String& control;  // text.string()
  std::size_t base;               // index of the text in `control`
  std::size_t control_length;
  ArgList& args;

  std::size_t pos = 0;
  std::size_t arg_pos = 0;
  Modifier modifier = Modifier::none;
  Params params;
  int cond_depth = 0;
  std::size_t clause_start = 0;
  ClauseList clauses;
  bool default_marked = false;
  TextSpan default_clause;
  CondType cond_type = CondType::none;
  Value cond_arg = Value::boolean(false);
  int iter_depth = 0;
  std::size_t iter_start = 0;
  IterType iter_type = IterType::none;
  Value max_iterations = Value::boolean(false);
  // Whether `max_iterations` is the default a `~}` filled in, which counts
  // only the passes that take no argument.
  bool idle_pass_limit = false;

  char32_t char_at(std::size_t i) const { return control.at(base + i); }
  char32_t next_char();
  char32_t peek_control_char();
  // Reports a syntax or use error with the control text marked at `pos`.
  [[noreturn]] void positional_error(const char* message, std::initializer_list<Value> message_args = {});
  // A view of part of this run's text.
  TextSpan slice(std::size_t from, std::size_t to) const;

  // `count-param?`: false for no parameters, true for exactly one integer
  // that is zero or more; anything else is reported.
  bool count_param();
  // The count parameter as a size; counts too large for memory are
  // reported as host errors by the caller's allocation.
  std::size_t count_value() const;

  Value next_arg();
  void previous_arg();
  // The arguments not yet taken: the tail of the argument list itself.
  Value remaining_args();
  std::size_t remaining_count() const;
  void advance_arg_pos(std::size_t n);

 private:
  // Reads and runs the directive after a tilde.
  Next directive();
  void add_parameter(const detail::ParamToken& t);
  bool entered_ = false;
};

// Runs `text` on `args` through the binding of `format:format-work` and
// returns the argument count it reports.
std::size_t run_nested(Module& m, const TextSpan& text, ArgList& args);
std::size_t run_nested(Module& m, const Value& control, ArgList& args);

// The dispatch table: directive character (upper-cased) to handler.
Handler handler_for(char32_t c);
// Whether the handlers cover exactly the directives of the table (a test).
bool dispatch_matches_directive_table();

}  // namespace tildefmt
