// Runtime::append_format, the variadic calls' entry: a call written from
// its control string's plan straight into the caller's string as UTF-8,
// its ranges of integers walked in place, or else made by the engine; and
// Runtime::hold_output, the same call's output handed on from where it was
// written.

#include <exception>

#include "entry/guarded.hpp"
#include "entry/plain_call.hpp"
#include "interpreter/directive_list.hpp"
#include "interpreter/plan.hpp"
#include "interpreter/plan_call_arguments.hpp"
#include "interpreter/plan_utf8_output.hpp"
#include "interpreter/plan_writer.hpp"
#include "runtime/limits.hpp"
#include "runtime/stack_guard.hpp"
#include "tildefmt/runtime.hpp"

namespace tildefmt {

namespace {

// The writer's instantiation is this file's own (a type of an unnamed
// namespace gives every member internal linkage), so the compiler inlines
// its one-caller members.
class Output final : public Utf8Output {
 public:
  using Utf8Output::Utf8Output;
};
static_assert(PlanOutput<Output>);

// The plan the call is written from, through this function rather than
// straight from the entry: with the lookup written into the entry itself,
// a variadic call took 7 instructions more (callgrind).
const Plan* plan_of(Module& m, const Value& control) { return usable_plan(m, control); }

// Writes the call's output into `kept` from `plan`: true with the runs
// made, or false when the plan cannot write it as the interpreter would.
bool write_call(Module& m, const Plan& plan, const Value& control, std::span<const Value> call,
                std::span<const detail::RangeArg> ranges, ByteBuffer& kept, std::uint64_t& runs) {
  try {
    Output output(kept, m.budget.output_limit);
    PlanWriter<Output> writer(m, *detail::as<detail::String>(control), output, m.budget.run_limit);
    CallArguments args(call, ranges);
    m.budget.work = plan.run_work;
    if (!writer.run_top(plan, args) || !args.empty()) [[unlikely]]
      return false;
    output.finish();
    // Every character written is work too, as the interpreter counts it.
    m.budget.work += output.characters();
    if (m.budget.work > m.budget.work_limit) [[unlikely]]
      return false;
    runs = writer.runs();
    return true;
  } catch (const Error&) {
    return false;  // the interpreter reports it
  } catch (const std::exception&) {
    return false;
  }
}

// Writes the output of `(format #f control args...)`, hands it to
// `deliver` and leaves the module as that call leaves it, when the control
// string has a plan that writes the call and no program code could run
// during it: true then. False, with nothing changed that anyone can see,
// when the call must be made by the engine. `call` holds two free slots
// (for the destination and the control string, filled in only when the
// engine makes the call) and the arguments, but for those of `ranges`. The
// bytes `deliver` sees stay as they are until the next planned call after
// this one, which is declined while an output is held.
template <typename Deliver>
[[gnu::always_inline]] inline bool write_planned_call(Module& m, std::string_view control, bool literal,
                                                      std::span<Value> call,
                                                      std::span<const detail::RangeArg> ranges,
                                                      Deliver&& deliver) {
  // The control string stays the module's own: the call's slot for it is
  // filled only for the engine.
  const Value& string = literal ? m.kept_literal_control_string(control) : m.kept_control_string(control);
  // A call made from within another (by a hook, say) shares its budgets:
  // the engine makes it.
  if (!(m.planned_format_ready() ||
        (m.uses_text_cache() && m.hooks_are_builtin() && is_builtin_format(m.global(Global::format)))) ||
      m.call_in_progress() || m.held_outputs != 0 || m.apply_depth >= limits::k_max_apply_depth ||
      detail::stack_low()) [[unlikely]] {
    return false;
  }
  const Plan* plan = plan_of(m, string);
  if (plan == nullptr) [[unlikely]]
    return false;
  ByteBuffer& kept = m.spare_output();
  std::uint64_t runs = 0;
  if (!write_call(m, *plan, string, call, ranges, kept, runs)) [[unlikely]] {
    m.budget.work = 0;
    return false;
  }
  deliver(kept.view());
  m.finish_kept_call(string, call.subspan(2), runs, kept.view(), ranges);
  return true;
}

}  // namespace

void Runtime::append_format(std::string& out, const VariadicCall& c, std::string_view* held) {
  Module& m = *module_;
  // `c` is read where it is used: a copy of its spans in this frame would be
  // loaded from the caller's stores a pair of words at a time.
  bool written = guarded(m, [&] {
    if (c.ranges.empty() && c.call.size() == 2 && append_plain_call(m, out, c.control, c.literal, c.call)) {
      return true;
    }
    return write_planned_call(m, c.control, c.literal, c.call, c.ranges, [&](std::string_view output) {
      if (held != nullptr) {
        *held = output;
      } else if (!output.empty()) {
        out.append(output);
      }
    });
  });
  if (!written) [[unlikely]] {
    c.call[0] = Value::boolean(false);
    c.call[1] = guarded(
        m, [&] { return c.literal ? m.literal_control_string(c.control) : m.control_string(c.control); });
    append_format_by_engine(out, c.call, c.ranges);
  }
}

std::string_view Runtime::hold_output(const VariadicCall& c, std::string& spare) {
  // One writer for both entries: a second instance of it would keep the
  // compiler from inlining its members into either.
  std::string_view held;
  append_format(spare, c, &held);
  // The plain text and the engine append to `spare`; a planned call leaves
  // `spare` alone and its output where it was written.
  if (!spare.empty()) held = spare;
  ++module_->held_outputs;
  return held;
}

void Runtime::release_output() noexcept { --module_->held_outputs; }

}  // namespace tildefmt
