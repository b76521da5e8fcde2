#include "tildefmt/runtime.hpp"

#include <new>

#include "core/module.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

namespace {

// Memory exhaustion and escapes that nobody caught become clear host
// errors at the API boundary; the Runtime stays usable. An escape on its
// way to a `format` call still running further out (invoked by a hook or a
// renderer that the call runs) passes on through the program's C++ frames
// to that call, which returns the escape's value.
template <typename F>
auto guarded(const Module& m, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw Error("out of memory");
  } catch (const std::length_error&) {
    throw Error("out of memory: string too large");
  } catch (const EscapeUnwind& unwind) {
    if (m.call_is_running(unwind.call)) throw;
    throw Error("escape continuation invoked outside its format call");
  }
}

}  // namespace

Runtime::Runtime() : module_(std::make_unique<Module>()) {}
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
  std::vector<Value> all{Value::boolean(false), module_->control_string(control)};
  all.insert(all.end(), args.begin(), args.end());
  Value result = call("format", all);
  if (!result.is_string()) throw Error("format: the call did not produce a string");
  // The text is converted under the same guard as the call: memory that
  // runs out here is a tildefmt::Error too.
  return guarded(*module_, [&] { return string_utf8(result); });
}

std::string Runtime::format(std::string_view control, std::initializer_list<Value> args) {
  return format(control, std::span<const Value>(args.begin(), args.size()));
}

Value Runtime::current_output_port() const { return module_->current_output_port(); }
void Runtime::set_current_output_port(Value port) { module_->set_current_output_port(std::move(port)); }
Value Runtime::current_error_port() const { return module_->current_error_port(); }
void Runtime::set_current_error_port(Value port) { module_->set_current_error_port(std::move(port)); }

Value procedure(std::string name, std::function<Value(std::span<const Value>)> fn) {
  if (!fn) throw Error("procedure: empty function");
  Value p = detail::make_object<detail::Procedure>(detail::Procedure::Form::native, std::move(name));
  detail::as<detail::Procedure>(p)->native = std::move(fn);
  return p;
}

}  // namespace tildefmt
