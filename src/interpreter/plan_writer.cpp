// `format` calls to a string written straight from a plan.

#include "interpreter/plan_writer.hpp"

#include <exception>

#include "interpreter/arg_cursor.hpp"
#include "interpreter/output_sink.hpp"
#include "interpreter/plan.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

using detail::String;

namespace {

// The writer's instantiation is this file's own (a type of an unnamed
// namespace gives every member internal linkage), so the compiler inlines
// its one-caller members as it would a file's static functions.
class Sink final : public OutputSink {
 public:
  using OutputSink::OutputSink;
};
static_assert(PlanOutput<Sink>);

}  // namespace

bool write_plan(Module& m, const Plan& plan, std::span<const Value> a, std::uint64_t budget, String& output,
                std::uint64_t& runs) {
  ArgCursor args(a.subspan(2));
  try {
    const bool nested = m.call_in_progress();
    const std::uint64_t output_start = nested ? m.budget.output : 0;
    // The sink refuses to grow the output past what the call has left.
    Sink sink(output, output_start < m.budget.output_limit ? m.budget.output_limit - output_start : 0);
    PlanWriter<Sink> writer(m, *detail::as<String>(a[1]), sink, budget);
    m.budget.work += plan.run_work;
    if (!writer.run_top(plan, args) || !args.empty()) return false;
    sink.finish();
    // Every character written is work too, as the interpreter counts it.
    m.budget.work += output.size();
    if (m.budget.work > m.budget.work_limit) return false;
    if (nested) m.budget.output = output_start + output.size();
    runs = writer.runs();
    return true;
  } catch (const Error&) {
    return false;  // the interpreter reports it
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tildefmt
