#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tildefmt/value.hpp"

namespace tildefmt {

class Module;

/// One loaded formatter module with its own global variables. Every
/// procedure of the module reaches the others, and every global, through the
/// binding at the moment of use, so `set("format:out-str", ...)` changes what
/// the formatter does. A Runtime is used by one thread at a time; separate
/// Runtimes may run on separate threads.
///
///   tildefmt::Runtime rt;
///   std::vector<tildefmt::Value> args{tildefmt::Value::boolean(false),
///                                     tildefmt::make_string("~a items~%"),
///                                     tildefmt::integer(3)};
///   tildefmt::Value s = rt.call("format", args);  // "3 items\n"
class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(Runtime&&) noexcept;
  Runtime& operator=(Runtime&&) noexcept;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// The value of a global; throws tildefmt::Error if it is unbound.
  Value get(std::string_view name) const;
  /// Assigns a global, defining it if needed.
  void set(std::string_view name, Value value);
  bool is_bound(std::string_view name) const;
  /// Names of the globals in the order they were first bound.
  std::vector<std::string> global_names() const;

  /// Applies the procedure held by a global: `call("format", args)`.
  Value call(std::string_view name, std::span<const Value> args);
  Value call(std::string_view name, std::initializer_list<Value> args);
  /// Applies a procedure value.
  Value apply(const Value& procedure, std::span<const Value> args);
  Value apply(const Value& procedure, std::initializer_list<Value> args);

  /// `(format #f control args ...)` as UTF-8 text.
  ///
  ///   rt.format("~a-~a", {tildefmt::integer(1), tildefmt::integer(2)});  // "1-2"
  std::string format(std::string_view control, std::span<const Value> args);
  std::string format(std::string_view control, std::initializer_list<Value> args);

  Value current_output_port() const;
  void set_current_output_port(Value port);
  Value current_error_port() const;
  void set_current_error_port(Value port);

  Module& module() noexcept { return *module_; }

 private:
  std::unique_ptr<Module> module_;
};

/// A procedure implemented in C++, for hooks, custom-type predicates and
/// renderers.
///
///   rt.set("format:pp", tildefmt::procedure("my-pp", [](auto args) {
///     return tildefmt::Value::unspecified();
///   }));
Value procedure(std::string name, std::function<Value(std::span<const Value>)> fn);

}  // namespace tildefmt
