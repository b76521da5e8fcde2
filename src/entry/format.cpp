#include <array>
#include <utility>
#include <vector>

#include "core/builtins.hpp"
#include "core/error.hpp"
#include "core/messages.hpp"
#include "interpreter/directive_list.hpp"
#include "interpreter/plan.hpp"
#include "interpreter/run.hpp"
#include "runtime/limits.hpp"
#include "runtime/number.hpp"
#include "runtime/port.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/port.hpp"

namespace tildefmt {

namespace {

// Ends the call's bookkeeping however the call ends; its escape
// continuation is dead from then on, so a program that kept it gets a clear
// error instead of a jump into nothing.
struct CallScope {
  Module& m;
  std::uint64_t call;
  std::span<const Value> args;
  CallScope(Module& mod, std::span<const Value> a) : m(mod), call(mod.begin_call(a)), args(a) {}
  ~CallScope() { m.end_call(call, args); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

// The per-call globals of a running call, kept while a `format` call made
// from within it (by a hook or a renderer) runs, and put back however that
// call ends; unless the inner call is a piece of a diagnostic, which the
// error path makes in place of the failing call (the piece's mark is
// cleared here, for the piece's own calls). The inner call gets output and state of its own, and the outer
// call goes on with its output, destination, case conversion, argument list
// and escape as they were; without this the inner call would leave its own
// output in the outer call's buffer and its destination in place of the
// outer call's.
class KeptCallState {
 public:
  explicit KeptCallState(Module& m) : m_(m), keeps_(!std::exchange(m.diagnostic.writing_piece, false)) {
    if (!keeps_) return;
    values_ = {m.global(Global::destination),     m.output_buffer(), m.global(Global::flush_output),
               m.global(Global::case_conversion), m.escape_value(),  m.call_args_value()};
  }
  ~KeptCallState() {
    if (!keeps_) return;
    for (std::size_t i = 0; i < values_.size(); ++i) m_.set_global(k_kept[i], std::move(values_[i]));
  }
  KeptCallState(const KeptCallState&) = delete;
  KeptCallState& operator=(const KeptCallState&) = delete;

 private:
  static constexpr std::array<Global, 6> k_kept{Global::destination,        Global::output_buffer,
                                                Global::flush_output,       Global::case_conversion,
                                                Global::error_continuation, Global::args};
  Module& m_;
  bool keeps_;
  std::array<Value, 6> values_;
};

Value resolve_destination(Module& m, const Value& destination) {
  if (destination.is_boolean()) return destination.is_true() ? m.current_output_port() : destination;
  if (is_output_port(destination) || destination.is_string()) return destination;
  raise_format_error(m, msg::illegal_destination, {destination});
}

void report_count_mismatch(Module& m, std::size_t consumed, std::size_t given) {
  if (consumed < given) {
    raise_format_error(m, msg::superfluous_arguments, {integer(static_cast<std::int64_t>(given - consumed))});
  }
  if (consumed > given) {
    raise_format_error(m, msg::missing_arguments_count,
                       {integer(static_cast<std::int64_t>(consumed - given))});
  }
}

Value deliver(Module& m) {
  Value destination = m.global(Global::destination);
  Value buffer = m.output_buffer();
  if (is_output_port(destination)) {
    display(buffer, destination);
    if (m.diagnostic.capture != nullptr && eq(destination, m.diagnostic.port)) {
      m.diagnostic.capture->append(buffer.is_string() ? string_utf8(buffer) : std::string());
    }
    if (m.global(Global::flush_output).is_true()) m.apply(m.global(Global::force_output), {destination});
    return Value::boolean(true);
  }
  if (destination.is_string()) {
    if (!buffer.is_string()) throw Error("string-append: format:output-buffer is not a string");
    const auto& d = *detail::as<detail::String>(destination);
    const auto& b = *detail::as<detail::String>(buffer);
    Value result = detail::new_string(d.size() + b.size());
    detail::as<detail::String>(result)->append(d);
    detail::as<detail::String>(result)->append(b);
    return result;
  }
  return buffer;
}

Value run_call(Module& m, std::span<const Value> a) {
  if (a.size() < 2) raise_format_error(m, msg::not_enough_arguments);
  m.set_global(Global::destination, resolve_destination(m, a[0]));
  const Value& control = a[1];
  if (!control.is_string()) raise_format_error(m, msg::illegal_format_string_arg, {control});
  m.reset_output_buffer();
  m.set_global(Global::flush_output, Value::boolean(false));
  m.set_global(Global::case_conversion, Value::boolean(false));
  ArgList args(a.subspan(2));
  std::size_t consumed = run_nested(m, control, args);
  report_count_mismatch(m, consumed, a.size() - 2);
  return deliver(m);
}

// The end of a planned call to a port: what deliver() does with the
// interpreter's output. A plan holds no `~!`, so no flush follows.
Value deliver_planned(Module& m, const Value& destination, const Value& output) {
  Value port = destination.is_boolean() ? m.current_output_port() : destination;
  m.set_global(Global::destination, port);
  display(output, port);
  if (m.diagnostic.capture != nullptr && eq(port, m.diagnostic.port)) {
    m.diagnostic.capture->append(string_utf8(output));
  }
  return Value::boolean(true);
}

// A `(format #f control args...)` call, or one to `#t` or an output port,
// written from the control string's plan, when it has one and no program
// code could run meanwhile: true with the result, or false, having changed
// nothing anyone can see, when the interpreter must make the call.
// `Within`: the call is made from within another, whose budgets it shares.
template <bool Within>
[[gnu::always_inline]] inline bool format_planned(Module& m, std::span<const Value> a, Value& result) {
  if (!m.uses_text_cache() || a.size() < 2 || !a[1].is_string() || !m.hooks_are_builtin()) return false;
  const bool to_port = !a[0].is_false();
  if (to_port && !a[0].is_boolean() && !is_output_port(a[0])) return false;
  const Plan* found = usable_plan(m, a[1]);
  if (found == nullptr) return false;
  const Plan& plan = *found;
  // The call's runs count towards the outer call's budget when it is made
  // from within one.
  std::uint64_t start = Within ? m.budget.runs : 0;
  if (start >= m.budget.run_limit) return false;
  std::uint64_t work_start = Within ? m.budget.work : 0;
  m.budget.work = work_start;
  std::uint64_t runs = 0;
  if (!write_plan(m, plan, a, m.budget.run_limit - start, m.begin_plan_output(), runs)) {
    m.budget.work = work_start;
    m.reset_output_buffer();
    return false;
  }
  result = m.finish_plan_call(a, start + runs);
  if (to_port) result = deliver_planned(m, a[0], result);
  return true;
}

// Kept out of line so the planned path, taken by most calls, sets up no
// call scope or handler.
[[gnu::noinline]] Value format_interpreted(Module& m, std::span<const Value> a) {
  CallScope scope(m, a);
  try {
    return run_call(m, a);
  } catch (EscapeUnwind& unwind) {
    if (unwind.call != scope.call) throw;
    return unwind.value;
  }
}

// A call made while another runs, which keeps that call's state.
[[gnu::noinline]] Value format_within_call(Module& m, std::span<const Value> a) {
  KeptCallState outer(m);
  if (Value result; format_planned<true>(m, a, result)) return result;
  return format_interpreted(m, a);
}

}  // namespace

namespace builtins {

bool format_from_plan(Module& m, Args a, Value& result) {
  if (!m.call_in_progress()) return format_planned<false>(m, a, result);
  KeptCallState outer(m);
  return format_planned<true>(m, a, result);
}

Value format_format(Module& m, Args a) {
  if (m.call_in_progress()) [[unlikely]]
    return format_within_call(m, a);
  if (Value result; format_planned<false>(m, a, result)) return result;
  return format_interpreted(m, a);
}

}  // namespace builtins
}  // namespace tildefmt
