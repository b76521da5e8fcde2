#include "core/error.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/builtins.hpp"
#include "core/messages.hpp"
#include "runtime/stack_guard.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/port.hpp"

namespace tildefmt {

namespace {

// Marks the module as writing a diagnostic for as long as it lives.
struct DiagnosticScope {
  Module& m;
  std::string* saved_capture;
  Value saved_port;
  int saved_run_depth;
  std::uint64_t saved_runs;
  std::uint64_t saved_work;
  std::uint64_t saved_output;
  // The diagnostic's own format calls start from depth 0 and fresh run,
  // work and output budgets, so an error about any of them can still be
  // written.
  explicit DiagnosticScope(Module& mod, std::string& capture)
      : m(mod),
        saved_capture(mod.diagnostic.capture),
        saved_port(mod.diagnostic.port),
        saved_run_depth(mod.depth.run),
        saved_runs(mod.budget.runs),
        saved_work(mod.budget.work),
        saved_output(mod.budget.output) {
    m.depth.run = 0;
    m.budget.runs = 0;
    m.budget.work = 0;
    m.budget.output = 0;
    ++m.depth.diagnostic;
    m.diagnostic.capture = &capture;
    m.diagnostic.port = m.current_error_port();
  }
  ~DiagnosticScope() {
    --m.depth.diagnostic;
    m.depth.run = saved_run_depth;
    m.budget.runs = saved_runs;
    m.budget.work = saved_work;
    m.budget.output = saved_output;
    m.diagnostic.capture = saved_capture;
    m.diagnostic.port = saved_port;
  }
  DiagnosticScope(const DiagnosticScope&) = delete;
  DiagnosticScope& operator=(const DiagnosticScope&) = delete;
};

// The work the ARGS piece of a diagnostic may take: a 32nd of the call's
// budget (2^26 units, a few million characters of rendered data, for the
// default budget), and at least 2^20 units, so that ordinary arguments are
// always written, but never more than the call's own budget.
std::uint64_t diagnostic_args_work(std::uint64_t call_limit) {
  constexpr std::uint64_t k_share = 32;
  constexpr std::uint64_t k_least = std::uint64_t{1} << 20;
  return std::min(call_limit, std::max(call_limit / k_share, k_least));
}

// Sets the module's work limit for as long as it lives.
struct WorkLimitScope {
  Module& m;
  std::uint64_t saved_limit;
  WorkLimitScope(Module& mod, std::uint64_t limit) : m(mod), saved_limit(mod.budget.work_limit) {
    m.budget.work_limit = limit;
  }
  ~WorkLimitScope() { m.budget.work_limit = saved_limit; }
  WorkLimitScope(const WorkLimitScope&) = delete;
  WorkLimitScope& operator=(const WorkLimitScope&) = delete;
};

// Marks the next `format` call as a piece of the diagnostic for as long as
// it lives; the call itself clears the mark when it starts.
struct PieceScope {
  Module& m;
  explicit PieceScope(Module& mod) : m(mod) { m.diagnostic.writing_piece = true; }
  ~PieceScope() { m.diagnostic.writing_piece = false; }
  PieceScope(const PieceScope&) = delete;
  PieceScope& operator=(const PieceScope&) = delete;
};

struct Details {
  bool written = false;
  std::string message;
  std::optional<std::size_t> position;
  std::string line;
};

// The module's plain module (Module::lend_plain_module) for as long as it
// lives.
class PlainModule {
 public:
  explicit PlainModule(Module& m) : m_(m), plain_(m.lend_plain_module()) {}
  ~PlainModule() { m_.give_back_plain_module(std::move(plain_)); }
  PlainModule(const PlainModule&) = delete;
  PlainModule& operator=(const PlainModule&) = delete;
  Module& operator*() const noexcept { return *plain_; }

 private:
  Module& m_;
  std::unique_ptr<Module> plain_;
};

// Writes one piece of the diagnostic, a `format` call of its own on the
// error port through the binding of `format:format`. Should that fail (a
// renderer or hook that fails, or re-enters `format` until a limit), the
// same piece is made by the built-in formatter of a module no program code
// reaches, so the diagnostic of the error that ends the call is still
// complete. Reaching the bound on nested applications is let through: it
// ends the whole call.
void write_piece(Module& m, std::string& capture, std::vector<Value> call) {
  try {
    PieceScope piece(m);
    m.apply(m.global(Global::format_format), call);
    return;
  } catch (const NestingLimitError&) {
    throw;
  } catch (const Error&) {
  }
  Value port = call[0];
  call[0] = Value::boolean(false);
  try {
    PlainModule lent(m);
    Module& plain = *lent;
    plain.set_current_error_port(open_output_string());
    // An error of the plain piece (the arguments' text past the call's
    // work or output bound) writes no diagnostic of its own, which would
    // fail the same way, each time in a fresh module, without end.
    plain.depth.diagnostic = 1;
    // It stands for a piece of this module's diagnostic, so it takes no
    // longer than that piece may (its output is not the call's).
    plain.budget.run_limit = m.budget.run_limit;
    plain.budget.work_limit = m.budget.work_limit;
    Value text = plain.apply(plain.global(Global::format_format), call);
    if (!text.is_string()) return;
    display(text, port);
    capture += string_utf8(text);
  } catch (const Error&) {
    // Not even the plain piece could be written (the port fails): the host
    // error is signalled all the same.
  }
}

// Writes the diagnostic in its three pieces and returns what it wrote.
Details write_diagnostic(Module& m, const Value& message, std::span<const Value> message_args,
                         const Value& saved_args, std::optional<std::size_t> position) {
  Details d;
  d.position = position;
  // An error while a diagnostic is being written does not write another.
  if (m.depth.diagnostic > 0) return d;
  std::string capture;
  DiagnosticScope scope(m, capture);
  Value port = m.current_error_port();
  write_piece(m, capture, {port, make_string(msg::diagnostic_prefix)});
  std::size_t message_start = capture.size();
  std::vector<Value> call{port, message};
  call.insert(call.end(), message_args.begin(), message_args.end());
  write_piece(m, capture, std::move(call));
  std::size_t message_end = capture.size();
  {
    // The arguments' text may be far larger than anything the failing call
    // wrote (shared parts are rendered in full each time they are met), and
    // it is what the call may have failed on. It gets a small budget of its
    // own, also for the plain retry, so a failing call costs about its one
    // budget; arguments past it leave the line ended without their text.
    WorkLimitScope args_limit(m, diagnostic_args_work(m.budget.work_limit));
    write_piece(m, capture, {port, make_string(msg::diagnostic_args), saved_args});
  }
  // Arguments whose text is past every bound leave the last piece unwritten;
  // the line still ends, so what follows on the port starts a line of its own.
  if (!capture.empty() && capture.back() != '\n') {
    try {
      display(Value::character('\n'), port);
      capture += '\n';
    } catch (const Error&) {
    }
  }
  d.written = true;
  d.message = capture.substr(message_start, message_end - message_start);
  d.line = capture;
  if (!d.line.empty() && d.line.back() == '\n') d.line.pop_back();
  return d;
}

[[noreturn]] void report(Module& m, const Value& message, std::span<const Value> message_args,
                         std::optional<std::size_t> position) {
  Value saved_continuation = m.escape_value();
  Value saved_args = m.call_args_value();
  Details d = write_diagnostic(m, message, message_args, saved_args, position);
  try {
    m.apply(m.global(Global::abort), std::span<const Value>());
  } catch (Error& e) {
    if (d.written) e.set_format_details(d.message, d.position, d.line);
    throw;
  }
  // `format:abort` came back: leave the failing call through its escape.
  if (saved_continuation.is_procedure()) m.apply(saved_continuation, {Value::boolean(false)});
  throw Error(msg::host_error);
}

}  // namespace

void raise_format_error(Module& m, const char* message, std::span<const Value> message_args) {
  // The error may be raised because the stack ran low; its diagnostic and
  // the host error still need a little.
  detail::StackForErrors for_errors;
  std::optional<std::size_t> position = m.diagnostic.position;
  m.diagnostic.position.reset();
  Value text = make_string(message);
  if (m.holds_builtin(Global::error)) report(m, text, message_args, position);
  std::vector<Value> call{text};
  call.insert(call.end(), message_args.begin(), message_args.end());
  m.apply(m.global(Global::error), call);
  // A program's `format:error` that returns still ends the failing call.
  throw Error(msg::host_error);
}

void raise_format_error(Module& m, const char* message, std::initializer_list<Value> message_args) {
  raise_format_error(m, message, std::span<const Value>(message_args.begin(), message_args.size()));
}

namespace builtins {

Value format_abort(Module&, Args) { throw Error(msg::host_error); }

Value format_error(Module& m, Args a) {
  detail::StackForErrors for_errors;
  report(m, a[0], a.subspan(1), std::nullopt);
}

}  // namespace builtins
}  // namespace tildefmt
