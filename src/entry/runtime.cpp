#include "tildefmt/runtime.hpp"

#include <cstdio>
#include <new>
#include <ostream>

#include "core/builtins.hpp"
#include "core/module.hpp"
#include "entry/guarded.hpp"
#include "entry/module_parts.hpp"
#include "entry/plain_call.hpp"
#include "runtime/limits.hpp"
#include "runtime/stack_guard.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/port.hpp"

namespace tildefmt {

namespace {

// Points the module's error port at a port that discards what it is given
// for as long as it lives, unless the caller wants the diagnostics. The
// diagnostic is still written (the exception carries its text); it just goes
// nowhere.
class QuietErrorPort {
 public:
  QuietErrorPort(Module& m, bool diagnostics, Value& quiet_port) : m_(m), active_(!diagnostics) {
    if (!active_) return;
    if (!quiet_port.is_port()) quiet_port = open_output_callback([](std::string_view) {});
    port_ = quiet_port;
    quiet_ = port_.bits();
    m.exchange_current_error_port(port_);
  }
  ~QuietErrorPort() {
    // A port the call itself chose stays chosen.
    if (active_ && m_.current_error_port().bits() == quiet_) m_.exchange_current_error_port(port_);
  }
  QuietErrorPort(const QuietErrorPort&) = delete;
  QuietErrorPort& operator=(const QuietErrorPort&) = delete;

 private:
  Module& m_;
  bool active_;
  Value port_;  // the quiet port, then the port it stands in for
  std::uintptr_t quiet_ = 0;
};

// The built-in format written from its plan runs no program code and
// writes no diagnostic, so it needs neither the quiet error port nor the
// general application: true when it wrote the call's output to `out`. The
// conditions and the depth count are those of apply calling it. Kept out of
// line so that the frame of a call that re-enters the formatter stays the
// size it was.
[[gnu::noinline]] bool append_planned(Module& m, std::string& out, std::span<Value> call) {
  const Value& proc = m.global(Global::format);  // nothing runs that could rebind it
  if (!is_builtin_format(proc) || m.apply_depth >= limits::k_max_apply_depth || detail::stack_low()) {
    return false;
  }
  Value result;
  bool planned = guarded(m, [&] {
    NestedApplication depth(m.apply_depth);
    return builtins::format_from_plan(m, call, result);
  });
  if (planned) guarded(m, [&] { detail::as<detail::String>(result)->append_utf8_to(out); });
  return planned;
}

}  // namespace

Runtime::Runtime() : module_(std::make_unique<Module>(module_parts())) {}
Runtime::Runtime(InterpreterMode mode) : module_(std::make_unique<Module>(module_parts())) {
  module_->set_interpreter_mode(mode);
}

Module& detail::RuntimeAccess::module(Runtime& rt) noexcept { return *rt.module_; }
Runtime::~Runtime() = default;
Runtime::Runtime(Runtime&&) noexcept = default;
Runtime& Runtime::operator=(Runtime&&) noexcept = default;

Value Runtime::get(std::string_view name) const { return module_->get(name); }
void Runtime::set(std::string_view name, Value value) { module_->set(name, std::move(value)); }
bool Runtime::is_bound(std::string_view name) const { return module_->lookup(name) != nullptr; }
std::vector<std::string> Runtime::global_names() const { return module_->global_names(); }

Value Runtime::call(std::string_view name, std::span<const Value> args) {
  Value proc = module_->get(name);  // held for the call, which may rebind the name
  return guarded(*module_, [&] { return module_->apply(proc, args); });
}

Value Runtime::call(std::string_view name, std::initializer_list<Value> args) {
  return call(name, std::span<const Value>(args.begin(), args.size()));
}

Value Runtime::apply(const Value& procedure, std::span<const Value> args) {
  return guarded(*module_, [&] { return module_->apply(procedure, args); });
}

Value Runtime::apply(const Value& procedure, std::initializer_list<Value> args) {
  return apply(procedure, std::span<const Value>(args.begin(), args.size()));
}

std::string Runtime::format(std::string_view control, std::span<const Value> args) {
  // Every step allocates; memory that runs out anywhere is a tildefmt::Error.
  return guarded(*module_, [&] {
    std::vector<Value> call(args.size() + 2);
    std::copy(args.begin(), args.end(), call.begin() + 2);
    std::string out;
    append_format(out, VariadicCall{control, call, {}, false});
    return out;
  });
}

// The calls that append_format (entry/variadic_call.cpp) does not write
// itself; the destination and the control string are filled in.
void Runtime::append_format_by_engine(std::string& out, std::span<Value> call,
                                      std::span<const detail::RangeArg> ranges) {
  Module& m = *module_;
  // Everything below sees the ranges as the lists they convert to.
  guarded(m, [&] {
    for (const detail::RangeArg& r : ranges) call[r.index] = r.to_list();
  });
  // A call from within another shares its budgets, which format_format's
  // own planned path counts.
  if (m.call_in_progress() && append_planned(m, out, call)) return;
  Value proc = m.global(Global::format);  // held for the call, which may rebind it
  Value result;
  {
    QuietErrorPort quiet(m, diagnostics_, quiet_port_);
    try {
      result = guarded(m, [&] { return m.apply(proc, call); });
    } catch (const Error& e) {
      if (!e.format_message()) throw;
      // The formatter's own message, with its position, is what a reader of
      // what() needs; the host error text says only that something failed.
      Error detailed("format: " + *e.format_message());
      detailed.set_format_details(*e.format_message(), e.position(), e.diagnostic().value_or(""));
      throw detailed;
    }
  }
  if (!result.is_string()) throw Error("format: the call did not produce a string");
  // Converted under the same guard as the call: memory that runs out here
  // is a tildefmt::Error too.
  guarded(m, [&] { detail::as<detail::String>(result)->append_utf8_to(out); });
}

void Runtime::write_to(std::FILE* stream, std::string_view text) {
  if (stream == nullptr) throw Error("print: null FILE*");
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) throw Error("print: write failed");
}

void Runtime::write_to(std::ostream& stream, std::string_view text) {
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!stream) throw Error("print: write failed");
}

std::string Runtime::format(std::string_view control, std::initializer_list<Value> args) {
  return format(control, std::span<const Value>(args.begin(), args.size()));
}

Value Runtime::current_output_port() const { return module_->current_output_port(); }
void Runtime::set_current_output_port(Value port) { module_->set_current_output_port(std::move(port)); }
Value Runtime::current_error_port() const { return module_->current_error_port(); }
void Runtime::set_current_error_port(Value port) {
  module_->set_current_error_port(std::move(port));
  diagnostics_ = true;  // a port chosen for diagnostics receives them
}

Value procedure(std::string name, std::function<Value(std::span<const Value>)> fn) {
  if (!fn) throw Error("procedure: empty function");
  Value p = detail::make_object<detail::Procedure>(detail::Procedure::Form::native, std::move(name));
  detail::as<detail::Procedure>(p)->native = std::move(fn);
  return p;
}

}  // namespace tildefmt
