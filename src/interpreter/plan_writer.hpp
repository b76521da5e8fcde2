#pragma once

// The plan writer: writes the output of a `format` call from the control
// string's plan (plan.hpp), without interpreter runs. It is a template over
// two things:
// - `Output` (the PlanOutput concept): where the text goes. OutputSink
//   (output_sink.hpp) writes into a Scheme string; another output needs the
//   same members.
// - the argument cursors (PlanArguments, arg_cursor.hpp): where each run
//   takes its arguments from, one cursor type per nesting level if need be.
// write_plan (plan.hpp) is the instantiation over OutputSink and ArgCursor;
// the variadic C++ calls instantiate it over a UTF-8 output
// (src/entry/variadic_call.cpp). Instantiate it over a type of the .cpp's
// unnamed namespace: its members then have internal linkage and the
// compiler inlines them as it would a file's own functions (S1 costs about
// 6% more instructions per call otherwise).

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "interpreter/arg_cursor.hpp"
#include "interpreter/clause_choice.hpp"
#include "interpreter/pass_loop.hpp"
#include "interpreter/plan.hpp"
#include "render/directive_text.hpp"
#include "render/number_text.hpp"
#include "render/object_printer.hpp"
#include "render/padding.hpp"
#include "render/text_output.hpp"
#include "runtime/fixnum_text.hpp"
#include "runtime/number.hpp"

namespace tildefmt {

// What the writer needs of its output (render/text_output.hpp). An output
// that cannot take a piece throws, and the call then falls to the
// interpreter.
template <typename O>
concept PlanOutput = TextOutput<O>;

// Marks the Module as in a planned write for as long as it lives: the
// renderers then bound their text by the call's budgets as in a call.
// The writer sets it around each rendering it asks for.
class PlannedWrite {
 public:
  explicit PlannedWrite(Module& m) : m_(m), saved_(m.planned_write) { m.planned_write = true; }
  ~PlannedWrite() { m_.planned_write = saved_; }
  PlannedWrite(const PlannedWrite&) = delete;
  PlannedWrite& operator=(const PlannedWrite&) = delete;

 private:
  Module& m_;
  bool saved_;
};

// Writes a plan's output to `Output` (see PlanOutput). Every member
// returns false for a case the plan does not write as the interpreter
// would; the caller then drops the output. The argument cursors may be of
// any PlanArguments type, one per nesting level.
template <PlanOutput Output>
class PlanWriter {
  using String = detail::String;
  using Kind = Plan::Op::Kind;

 public:
  PlanWriter(Module& m, const String& control, Output& out, std::uint64_t budget)
      : m_(m), control_(control), out_(out), budget_(budget) {}

  std::uint64_t runs() const noexcept { return runs_; }

  // The top-level run of the call, whose work the caller has charged.
  template <PlanArguments Args>
  [[gnu::always_inline]] bool run_top(const Plan& plan, Args& args) {
    return run_inline(plan, args);
  }

 private:
  // The body of run(), also written out in the loop of iteration passes,
  // which saves a call per pass.
  template <PlanArguments Args>
  [[gnu::always_inline]] bool run_inline(const Plan& plan, Args& args) {
    if (++runs_ > budget_) [[unlikely]]
      return false;
    const std::size_t start = args.taken();
    for (const Plan::Op& op : plan.ops) {
      switch (op.kind) {
        case Kind::literal: out_.text(control_, op.from, op.length); break;
        case Kind::short_literal: short_text(op, op.length); break;
        case Kind::object:
          if (!object(op, args)) return false;
          if (op.suffix_length != 0) short_text(op, op.suffix_length);
          break;
        case Kind::integer:
          if (!integer(op, args)) return false;
          if (op.suffix_length != 0) short_text(op, op.suffix_length);
          break;
        case Kind::repeat: write_repeated(out_, op.ch, op.count); break;
        case Kind::character:
          if (!character(op, args)) return false;
          break;
        case Kind::plural:
          if (!plural(op, args, start)) return false;
          break;
        case Kind::choose_if:
        case Kind::choose_if_else:
        case Kind::choose_number:
          if (!choose(op, args)) return false;
          break;
        case Kind::caret:
          if (args.empty()) return true;
          break;
        case Kind::iterate:
          if (!iterate(op, args)) return false;
          break;
      }
    }
    return true;
  }

  // A nested run of `plan` (a pass or a clause), as the interpreter would
  // make it, charged the work the interpreter charges a run.
  template <PlanArguments Args>
  bool run(const Plan& plan, Args& args) {
    return charged(plan) && run_inline(plan, args);
  }

  [[gnu::always_inline]] bool charged(const Plan& plan) {
    m_.budget.work += plan.run_work;
    return m_.budget.work <= m_.budget.work_limit;
  }

  Module& m_;
  const String& control_;
  Output& out_;
  std::uint64_t budget_;
  std::uint64_t runs_ = 0;

  // The first `n` of the op's short bytes; an output that has a copy for
  // ASCII alone uses it when the plan found them all ASCII.
  [[gnu::always_inline]] void short_text(const Plan::Op& op, std::size_t n) {
    if constexpr (requires { out_.ascii_short_bytes(op.bytes, n); }) {
      if (op.ascii_bytes) {
        out_.ascii_short_bytes(op.bytes, n);
        return;
      }
    }
    out_.short_bytes(op.bytes, n);
  }

  // What plan_padding decides, without its checks when the request was
  // settled in advance.
  PadPlan padding(const Plan::Op& op, std::size_t length) const {
    if (op.settled) {
      if (std::optional<PadPlan> plan = op.settled->plan(length)) return *plan;
    }
    return plan_padding(length, op.pad.truncate, op.pad_left, op.pad.width, op.pad.minpad, op.pad.padchar);
  }

  // The op's padding decision for a text's length.
  struct OpPadding {
    const PlanWriter& writer;
    const Plan::Op& op;
    PadPlan operator()(std::size_t length) const { return writer.padding(op, length); }
  };

  // ~A / ~S, or ~D ~B ~O ~X, on the next argument.
  template <PlanArguments Args>
  [[gnu::always_inline]] bool object(const Plan::Op& op, Args& args) {
    const Value* arg = args.next();
    return arg != nullptr && object(op, *arg);
  }

  template <PlanArguments Args>
  [[gnu::always_inline]] bool integer(const Plan::Op& op, Args& args) {
    const Value* arg = args.next();
    return arg != nullptr && integer(op, *arg);
  }

  [[gnu::always_inline]] bool integer(const Plan::Op& op, const Value& arg) {
    if (arg.is_fixnum() && !op.grouped) {
      integer(op, arg.fixnum_value());
      return true;
    }
    return number(op, arg);
  }

  // The unpadded fixnum or string inline; padding and rendering, rarer in
  // a loop, out of line so the loop keeps its registers.
  [[gnu::always_inline]] bool object(const Plan::Op& op, const Value& arg) {
    if (op.padded ? padded_object(op, arg) : write_plain_object(out_, arg, op.slashify, Unpadded{}))
      return true;
    return rendered_object(op, arg);
  }

  [[gnu::noinline]] bool padded_object(const Plan::Op& op, const Value& arg) {
    return write_plain_object(out_, arg, op.slashify, OpPadding{*this, op});
  }

  // Anything else as `obj->string` renders it: no program code can run
  // while the custom types are empty and `format:char->string` is the
  // built-in one.
  [[gnu::noinline]] bool rendered_object(const Plan::Op& op, const Value& arg) {
    PlannedWrite planned(m_);
    Value text = render_object(m_, arg, op.slashify, op.readproof);
    if (m_.budget.work > m_.budget.work_limit) return false;
    if (op.padded) {
      write_rendered(out_, text, OpPadding{*this, op});
    } else {
      write_rendered(out_, text, Unpadded{});
    }
    return true;
  }

  // A number other than a plain fixnum, as `format:num->str-padded` renders
  // it; what is no number is the interpreter's to report.
  [[gnu::noinline]] bool number(const Plan::Op& op, const Value& arg) {
    if (!arg.is_number()) return false;
    PlannedWrite planned(m_);
    Value text =
        num_to_str_padded(m_, op.modifier, arg, op.params, Value::fixnum(op.radix), radix_prefix(op.radix));
    if (m_.budget.work > m_.budget.work_limit) return false;
    write_rendered(out_, text, Unpadded{});
    return true;
  }

  [[gnu::always_inline]] void integer(const Plan::Op& op, std::int64_t n) {
    if (!op.padded) {
      write_fixnum_text(out_, n, op.radix, {}, Unpadded{});
      return;
    }
    padded_integer(op, n);
  }

  [[gnu::noinline]] void padded_integer(const Plan::Op& op, std::int64_t n) {
    write_fixnum_text(out_, n, op.radix, op.prefix ? radix_prefix(op.radix) : std::string_view(),
                      OpPadding{*this, op});
  }

  // How many more runs of `body` the work left allows. A loop of passes
  // stops there and charges its passes when it ends; whatever its passes
  // charge besides is checked where it is charged and when the call ends.
  std::uint64_t passes_within_work(const Plan& body) const {
    return m_.budget.work < m_.budget.work_limit ? (m_.budget.work_limit - m_.budget.work) / body.run_work
                                                 : 0;
  }

  // The passes of a body over the arguments, as the interpreter makes them
  // (pass_loop.hpp), stopping where the work left allows no more.
  template <PlanArguments Args>
  bool passes(const Plan& body, Args& args, std::size_t limit, bool idle_only) {
    const std::uint64_t allowed = passes_within_work(body);
    std::uint64_t done = 0;
    bool complete = run_passes(
        limit, idle_only, [&] { return !args.empty(); },
        [&]() -> std::optional<std::size_t> {
          const std::size_t before = args.taken();
          if (done == allowed || !run_inline(body, args)) return std::nullopt;
          ++done;
          return args.taken() - before;
        });
    m_.budget.work += done * body.run_work;
    return complete;
  }

  // The passes of a join body (item, ~^, separator) written out: the same
  // runs as passes() makes, without dispatching on the body's operations.
  template <PlanArguments Args>
  bool joined_passes(const Plan& body, Args& outer_args, std::size_t limit) {
    const Plan::Op& item = body.ops[0];
    const Plan::Op& separator = body.ops[2];
    const bool is_object = item.kind == Kind::object;
    if (limit == 0 || outer_args.empty()) return true;
    // Kept in locals, which the output's byte stores cannot alias, so they
    // stay in registers instead of being stored and loaded at every byte.
    Args args = outer_args;
    std::uint64_t runs = runs_;
    // Each pass is a run of the body, charged as run() charges it: the work
    // left allows so many more passes, which the run budget then stands for.
    const std::uint64_t pass_work = body.run_work;
    const std::uint64_t budget = std::min(budget_, runs + passes_within_work(body));
    bool complete = true;
    const Value* arg = args.next();
    for (std::size_t i = 1;; ++i) {
      if (arg == nullptr || ++runs > budget || !(is_object ? object(item, *arg) : integer(item, *arg))) {
        complete = false;
        break;
      }
      // The next pass's argument is taken before the separator, so one
      // test of the list serves both `~^` and the take; tested apart, the
      // list is loaded twice, as the output's byte stores could alias it
      // (S3: 125.5 instructions per element that way, 115.5 this way).
      // At the pass limit it is put back.
      const std::size_t taken = args.taken();
      arg = args.next();
      if (arg == nullptr) {
        // None left ends the loop at `~^`; an argument the cursor refuses
        // (it counts as taken) is the interpreter's.
        complete = args.taken() == taken;
        break;
      }
      short_text(separator, separator.length);
      if (i == limit) {
        args.back();
        break;
      }
    }
    m_.budget.work += (runs - runs_) * pass_work;
    runs_ = runs;
    outer_args = args;
    return complete;
  }

  // One pass per element, each on that element as its argument list, which
  // must be a proper list.
  template <PlanArguments Args>
  bool sublist_passes(const Plan& body, Args& elements, std::size_t limit) {
    return run_passes(
        limit, false, [&] { return !elements.empty(); },
        [&]() -> std::optional<std::size_t> {
          auto pass = elements.next_list();
          if (!pass || !run(body, *pass) || !pass->rest_is_proper()) return std::nullopt;
          return pass->taken();
        });
  }

  template <PlanArguments Args>
  bool iterate(const Plan::Op& op, Args& args) {
    const Plan& body = *op.sub[0];
    auto all_passes = [&](auto& items) {
      if (op.sublists) return sublist_passes(body, items, sublist_pass_limit(op.count, op.idle_limit));
      // A join's pass takes an element each time, so under the default
      // limit it runs over the whole list.
      if (op.joins) return joined_passes(body, items, op.idle_limit ? SIZE_MAX : op.count);
      return passes(body, items, op.count, op.idle_limit);
    };
    if (op.rest) return all_passes(args);
    auto items = args.next_list();
    if (!items) return false;
    // The passes stop at the end of the list or at the pass limit; what the
    // limit leaves must still be a proper list.
    bool done = all_passes(*items);
    return done && items->rest_is_proper();
  }

  template <PlanArguments Args>
  bool character(const Plan::Op& op, Args& args) {
    char32_t c = op.ch;
    if (!op.constant_selector) {
      const Value* arg = args.next();
      if (arg == nullptr || !arg->is_char()) return false;
      c = arg->char_value();
    }
    write_character(out_, c, op.at_form, [&] {
      PlannedWrite planned(m_);
      return char_to_string(m_, c);
    });
    return true;
  }

  // `start`: how many arguments were taken when this run began; `~:P` may
  // step back only over what the run took itself.
  template <PlanArguments Args>
  bool plural(const Plan::Op& op, Args& args, std::size_t start) {
    if (op.back) {
      if (args.taken() == start) return false;
      args.back();
    }
    const Value* arg = args.next();
    if (arg == nullptr || !arg->is_number()) return false;
    write_plural(out_, *arg, op.at_form);
    return true;
  }

  // A conditional: the clause chosen as the interpreter chooses it
  // (clause_choice.hpp); a selector it refuses is the interpreter's to
  // report.
  template <PlanArguments Args>
  [[gnu::noinline]] bool choose(const Plan::Op& op, Args& args) {
    const Value* selector = &op.selector_value;
    if (!op.constant_selector) {
      selector = args.next();
      if (selector == nullptr) return false;
    }
    const std::size_t clauses = op.sub.size() - (op.has_default ? 1 : 0);
    ClauseChoice choice = op.kind == Kind::choose_if ? if_choice(*selector)
                          : op.kind == Kind::choose_if_else
                              ? if_else_choice(*selector, clauses)
                              : number_choice(*selector, clauses, op.has_default);
    switch (choice.what) {
      case ClauseChoice::What::none: return true;
      case ClauseChoice::What::not_an_index:
      case ClauseChoice::What::no_second_clause: return false;
      case ClauseChoice::What::run: break;
    }
    const Plan& clause = *op.sub[choice.index];
    if (op.kind == Kind::choose_if) {
      // The clause sees the selector as its only argument; what it uses of
      // it does not move this run's position.
      ArgCursor only(std::span<const Value>(selector, 1));
      return run(clause, only);
    }
    return run(clause, args);
  }
};

}  // namespace tildefmt
