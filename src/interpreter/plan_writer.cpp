// `format` calls to a string written straight from a plan.

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <string_view>

#include "interpreter/arg_list.hpp"
#include "interpreter/directive_list.hpp"
#include "interpreter/handlers.hpp"
#include "interpreter/output_sink.hpp"
#include "interpreter/plan.hpp"
#include "render/number_text.hpp"
#include "render/object_printer.hpp"
#include "runtime/fixnum_text.hpp"
#include "runtime/limits.hpp"
#include "runtime/list_walk.hpp"
#include "runtime/number.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

namespace {

using detail::String;
using Kind = Plan::Op::Kind;

// The arguments of one run, taken in order: the call's own, read in place,
// or the elements of a Scheme list, walked as they are taken. A list that
// turns out improper or circular is the interpreter's to report: the plan
// just stops.
class ArgCursor {
 public:
  explicit ArgCursor(std::span<const Value> items) : items_(items.data()), left_(items.size()) {}
  explicit ArgCursor(const Value& list) : tail_(&list), in_list_(true), mark_(list.bits()) {}

  bool empty() const noexcept { return in_list_ ? !tail_->is_pair() : left_ == 0; }
  // How many arguments have been taken: a run may step back over those it
  // took itself.
  std::size_t taken() const noexcept { return taken_; }
  // The next argument, or null when none is left.
  const Value* next() noexcept {
    if (in_list_) {
      if (!tail_->is_pair()) return nullptr;
      const auto* pair = detail::as<detail::Pair>(*tail_);
      previous_ = tail_;
      tail_ = &pair->cdr;
      ++taken_;
      if (tail_->bits() == mark_) {
        // A circular list meets a pair it passed before (Brent's method):
        // the cursor then ends on a tail that is no list at all.
        static const Value k_broken = Value::unspecified();
        tail_ = &k_broken;
      } else if (++steps_ == power_) {
        mark_ = tail_->bits();
        power_ *= 2;
        steps_ = 0;
      }
      return &pair->car;
    }
    if (left_ == 0) return nullptr;
    --left_;
    ++taken_;
    return items_++;
  }
  // Steps back over the argument taken last (one step at most between
  // takes, which is all `~:P` needs).
  void back() noexcept {
    --taken_;
    if (in_list_) {
      tail_ = previous_;
      // The pair is taken again next: marked itself, it cannot be taken
      // for the start of a cycle unless it is its own tail.
      mark_ = tail_->bits();
    } else {
      --items_;
      ++left_;
    }
  }
  // Whether what is left is a proper list (always, for the call's own).
  bool rest_is_proper() const { return !in_list_ || proper_list_length(*tail_) != SIZE_MAX; }

 private:
  const Value* items_ = nullptr;
  const Value* tail_ = nullptr;
  const Value* previous_ = nullptr;
  std::size_t left_ = 0;
  std::size_t taken_ = 0;
  bool in_list_ = false;
  std::uintptr_t mark_ = 0;
  std::size_t steps_ = 0;
  std::size_t power_ = 1;
};

// Writes the plan's output. Every member returns false for a case the plan
// does not write as the interpreter would; the caller then drops the output.
class Writer {
 public:
  Writer(Module& m, const String& control, OutputSink& out, std::uint64_t budget)
      : m_(m), control_(control), out_(out), budget_(budget) {}

  std::uint64_t runs() const noexcept { return runs_; }

  // The top-level run of the call, whose work the caller has charged.
  bool run_top(const Plan& plan, ArgCursor& args) { return run_inline(plan, args); }

 private:
  // The body of run(), also written out in the loop of iteration passes,
  // which saves a call per pass.
  [[gnu::always_inline]] bool run_inline(const Plan& plan, ArgCursor& args) {
    if (++runs_ > budget_) return false;
    const std::size_t start = args.taken();
    for (const Plan::Op& op : plan.ops) {
      switch (op.kind) {
        case Kind::literal: out_.text(control_, op.from, op.length); break;
        case Kind::short_literal: out_.short_bytes(op.bytes, op.length); break;
        case Kind::object:
          if (!object(op, args)) return false;
          break;
        case Kind::integer:
          if (!integer(op, args)) return false;
          break;
        case Kind::repeat: out_.repeated(op.ch, op.count); break;
        case Kind::character:
          if (!character(op, args)) return false;
          break;
        case Kind::plural:
          if (!plural(op, args, start)) return false;
          break;
        case Kind::choose_if:
          if (!choose_if(op, args)) return false;
          break;
        case Kind::caret:
          if (args.empty()) return true;
          break;
        case Kind::iterate:
          if (!iterate(op, args)) return false;
          break;
        case Kind::choose_number:
          if (!choose_number(op, args)) return false;
          break;
        case Kind::choose_if_else:
          if (!choose_if_else(op, args)) return false;
          break;
      }
    }
    return true;
  }

  // A nested run of `plan` (a pass or a clause), as the interpreter would
  // make it, charged the work the interpreter charges a run.
  bool run(const Plan& plan, ArgCursor& args) { return charged(plan) && run_inline(plan, args); }

  [[gnu::always_inline]] bool charged(const Plan& plan) {
    m_.work_this_call += plan.run_work;
    return m_.work_this_call <= m_.work_budget;
  }

  Module& m_;
  const String& control_;
  OutputSink& out_;
  std::uint64_t budget_;
  std::uint64_t runs_ = 0;

  // What plan_padding decides, without its checks when the request was
  // settled in advance.
  PadPlan padding(const Plan::Op& op, std::size_t length) const {
    if (op.settled) {
      if (std::optional<PadPlan> plan = op.settled->plan(length)) return *plan;
    }
    return plan_padding(length, op.pad.truncate, op.pad_left, op.pad.width, op.pad.minpad, op.pad.padchar);
  }

  template <typename Text>
  void padded(const Plan::Op& op, const Text& text) {
    out_.padded(text, padding(op, text.size()));
  }

  // ~A / ~S, or ~D ~B ~O ~X, on the next argument.
  [[gnu::always_inline]] bool object(const Plan::Op& op, ArgCursor& args) {
    const Value* arg = args.next();
    return arg != nullptr && object(op, *arg);
  }

  [[gnu::always_inline]] bool integer(const Plan::Op& op, ArgCursor& args) {
    const Value* arg = args.next();
    if (arg == nullptr) return false;
    if (arg->is_fixnum() && !op.grouped) {
      integer(op, arg->fixnum_value());
      return true;
    }
    return number(op, *arg);
  }

  [[gnu::always_inline]] bool object(const Plan::Op& op, const Value& arg) {
    if (arg.is_fixnum()) {
      if (!op.padded) {
        digits(arg.fixnum_value(), 10);
        return true;
      }
      char text[k_digits_room];
      padded(op, digits_text(text, arg.fixnum_value(), 10, {}));
      return true;
    }
    if (arg.is_string() && !op.slashify) {
      written(op, *detail::as<String>(arg));
      return true;
    }
    // Anything else as `obj->string` renders it: no program code can run
    // while the custom types are empty and `format:char->string` is the
    // built-in one.
    Value text = render_object(m_, arg, op.slashify, op.readproof);
    if (m_.work_this_call > m_.work_budget) return false;
    if (!op.padded && unshared(text)) {
      out_.fresh_text(*detail::as<String>(text));
    } else {
      written(op, *detail::as<String>(text));
    }
    return true;
  }

  static bool unshared(const Value& v) { return v.object()->refcount == 1 && !v.object()->immortal; }

  void written(const Plan::Op& op, const String& text) {
    if (!op.padded) {
      out_.text(text, 0, text.size());
    } else {
      padded(op, text);
    }
  }

  // A number other than a plain fixnum, as `format:num->str-padded` renders
  // it; what is no number is the interpreter's to report.
  bool number(const Plan::Op& op, const Value& arg) {
    if (!arg.is_number()) return false;
    Value text =
        num_to_str_padded(m_, op.modifier, arg, op.params, Value::fixnum(op.radix), radix_prefix(op.radix));
    if (m_.work_this_call > m_.work_budget) return false;
    auto& s = *detail::as<String>(text);
    if (unshared(text)) {
      out_.fresh_text(s);
    } else {
      out_.text(s, 0, s.size());
    }
    return true;
  }

  // Room for the longest fixnum text and a prefix.
  static constexpr std::size_t k_digits_room = k_max_fixnum_text + 2;

  // `prefix`, then the digits of `n` in `radix`, written at `at`.
  static std::string_view digits_text(char* at, std::int64_t n, int radix, std::string_view prefix) {
    prefix.copy(at, prefix.size());
    char* start = at + prefix.size();
    char* end = write_fixnum(start, n, radix);
    return {at, static_cast<std::size_t>(end - at)};
  }

  // The digits of `n`, written in place while the output is Latin-1.
  [[gnu::always_inline]] void digits(std::int64_t n, int radix) {
    if (char* at = out_.reserve(k_digits_room)) {
      out_.commit(at + digits_text(at, n, radix, {}).size());
      return;
    }
    char text[k_digits_room];
    out_.bytes(digits_text(text, n, radix, {}));
  }

  void integer(const Plan::Op& op, std::int64_t n) {
    if (!op.padded) {
      digits(n, op.radix);
      return;
    }
    char text[k_digits_room];
    padded(op, digits_text(text, n, op.radix, op.prefix ? radix_prefix(op.radix) : std::string_view()));
  }

  // How many more runs of `body` the work left allows. A loop of passes
  // stops there and charges its passes when it ends; whatever its passes
  // charge besides is checked where it is charged and when the call ends.
  std::uint64_t passes_within_work(const Plan& body) const {
    return m_.work_this_call < m_.work_budget ? (m_.work_budget - m_.work_this_call) / body.run_work : 0;
  }

  bool passes(const Plan& body, ArgCursor& args, std::size_t limit) {
    const std::uint64_t allowed = passes_within_work(body);
    std::uint64_t i = 0;
    for (; !args.empty() && i < limit; ++i) {
      if (i == allowed || !run_inline(body, args)) return false;
    }
    m_.work_this_call += i * body.run_work;
    return true;
  }

  // The passes under the default limit, which counts only the passes that
  // took no argument.
  bool idle_limited_passes(const Plan& body, ArgCursor& args, std::size_t limit) {
    const std::uint64_t allowed = passes_within_work(body);
    std::uint64_t i = 0;
    for (std::size_t idle = 0; !args.empty() && idle < limit; ++i) {
      std::size_t before = args.taken();
      if (i == allowed || !run_inline(body, args)) return false;
      if (args.taken() == before) ++idle;
    }
    m_.work_this_call += i * body.run_work;
    return true;
  }

  // The passes of a join body (item, ~^, separator) written out: the same
  // runs as passes() makes, without dispatching on the body's operations.
  bool joined_passes(const Plan& body, ArgCursor& outer_args, std::size_t limit) {
    const Plan::Op& item = body.ops[0];
    const Plan::Op& separator = body.ops[2];
    const bool is_object = item.kind == Kind::object;
    if (limit == 0 || outer_args.empty()) return true;
    // Kept in locals, which the output's byte stores cannot alias, so they
    // stay in registers instead of being stored and loaded at every byte.
    ArgCursor args = outer_args;
    std::uint64_t runs = runs_;
    // Each pass is a run of the body, charged as run() charges it: the work
    // left allows so many more passes, which the run budget then stands for.
    const std::uint64_t pass_work = body.run_work;
    const std::uint64_t budget = std::min(budget_, runs + passes_within_work(body));
    bool complete = true;
    for (std::size_t i = 1;; ++i) {
      if (++runs > budget || !(is_object ? object(item, args) : integer(item, args))) {
        complete = false;
        break;
      }
      if (args.empty()) break;
      out_.short_bytes(separator.bytes, separator.length);
      if (i == limit) break;
    }
    m_.work_this_call += (runs - runs_) * pass_work;
    runs_ = runs;
    outer_args = args;
    return complete;
  }

  // One pass per element, each on that element as its argument list, which
  // must be a proper list.
  bool sublist_passes(const Plan& body, ArgCursor& elements, std::size_t limit) {
    for (std::size_t i = 0; !elements.empty() && i < limit; ++i) {
      ArgCursor pass(*elements.next());
      if (!run(body, pass) || !pass.rest_is_proper()) return false;
    }
    return true;
  }

  bool iterate(const Plan::Op& op, ArgCursor& args) {
    const Plan& body = *op.sub[0];
    auto all_passes = [&](ArgCursor& items) {
      // One pass per element, and a join's pass takes an element each time,
      // so under the default limit both run over the whole list.
      std::size_t limit = op.idle_limit ? SIZE_MAX : op.count;
      if (op.sublists) return sublist_passes(body, items, limit);
      if (op.joins) return joined_passes(body, items, limit);
      return op.idle_limit ? idle_limited_passes(body, items, op.count) : passes(body, items, op.count);
    };
    if (op.rest) return all_passes(args);
    const Value* list = args.next();
    if (list == nullptr || !(list->is_pair() || list->is_null())) return false;
    ArgCursor items(*list);
    // The passes stop at the end of the list or at the pass limit; what the
    // limit leaves must still be a proper list.
    bool done = all_passes(items);
    return done && items.rest_is_proper();
  }

  bool character(const Plan::Op& op, ArgCursor& args) {
    char32_t c = op.ch;
    if (!op.constant_selector) {
      const Value* arg = args.next();
      if (arg == nullptr || !arg->is_char()) return false;
      c = arg->char_value();
    }
    if (op.at_form) {
      Value text = char_to_string(m_, c);
      const String& s = *detail::as<String>(text);
      out_.text(s, 0, s.size());
    } else {
      out_.repeated(c, 1);
    }
    return true;
  }

  // `start`: how many arguments were taken when this run began; `~:P` may
  // step back only over what the run took itself.
  bool plural(const Plan::Op& op, ArgCursor& args, std::size_t start) {
    if (op.back) {
      if (args.taken() == start) return false;
      args.back();
    }
    const Value* arg = args.next();
    if (arg == nullptr || !arg->is_number()) return false;
    std::string_view suffix = handlers::plural_suffix(*arg, op.at_form);
    if (!suffix.empty()) out_.bytes(suffix);
    return true;
  }

  // The clause sees the selector as its only argument; what it uses of it
  // does not move this run's position.
  bool choose_if(const Plan::Op& op, ArgCursor& args) {
    const Value* selector = &op.selector_value;
    if (!op.constant_selector) {
      selector = args.next();
      if (selector == nullptr) return false;
    }
    if (selector->is_false()) return true;
    ArgCursor only(std::span<const Value>(selector, 1));
    return run(*op.sub[0], only);
  }

  std::size_t clause_count(const Plan::Op& op) const { return op.sub.size() - (op.has_default ? 1 : 0); }

  bool choose_number(const Plan::Op& op, ArgCursor& args) {
    std::int64_t selector = op.selector;
    if (!op.constant_selector) {
      const Value* arg = args.next();
      if (arg == nullptr || !arg->is_fixnum() || arg->fixnum_value() < 0) return false;
      selector = arg->fixnum_value();
    }
    auto index = static_cast<std::uint64_t>(selector);
    if (index < clause_count(op)) return run(*op.sub[index], args);
    return !op.has_default || run(*op.sub.back(), args);
  }

  bool choose_if_else(const Plan::Op& op, ArgCursor& args) {
    bool truth = true;  // a count parameter is a number, never false
    if (!op.constant_selector) {
      const Value* arg = args.next();
      if (arg == nullptr) return false;
      truth = !arg->is_false();
    }
    std::size_t index = truth ? 1 : 0;
    return index < clause_count(op) && run(*op.sub[index], args);
  }
};

}  // namespace

bool write_plan(Module& m, const Plan& plan, std::span<const Value> a, std::uint64_t budget, String& output,
                std::uint64_t& runs) {
  ArgCursor args(a.subspan(2));
  struct PlannedWrite {
    Module& m;
    bool saved;
    explicit PlannedWrite(Module& mod) : m(mod), saved(mod.planned_write) { m.planned_write = true; }
    ~PlannedWrite() { m.planned_write = saved; }
    PlannedWrite(const PlannedWrite&) = delete;
    PlannedWrite& operator=(const PlannedWrite&) = delete;
  } planned(m);
  try {
    const bool nested = m.call_in_progress();
    const std::uint64_t output_start = nested ? m.output_this_call : 0;
    // The sink refuses to grow the output past what the call has left.
    OutputSink sink(output, output_start < m.output_budget ? m.output_budget - output_start : 0);
    Writer writer(m, *detail::as<String>(a[1]), sink, budget);
    m.work_this_call += plan.run_work;
    if (!writer.run_top(plan, args) || !args.empty()) return false;
    sink.finish();
    // Every character written is work too, as the interpreter counts it.
    m.work_this_call += output.size();
    if (m.work_this_call > m.work_budget) return false;
    if (nested) m.output_this_call = output_start + output.size();
    runs = writer.runs();
    return true;
  } catch (const Error&) {
    return false;  // the interpreter reports it
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tildefmt
