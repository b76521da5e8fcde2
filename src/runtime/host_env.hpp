#pragma once

// The host environment: the global variables by name, the current ports,
// applying procedures (arity and the bound on nested applications), the
// escapes and their extents, and the registry that binds built-in
// procedures. A HostEnv of its own is a small Scheme host; the formatter's
// Module builds on one.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/builtin_entry.hpp"
#include "runtime/global_table.hpp"
#include "runtime/limits.hpp"
#include "runtime/object.hpp"
#include "runtime/stack_guard.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt {

// Thrown by invoking an escape procedure; caught by whoever opened the
// escape (a `format` call, whose number `call` is). Deliberately not a
// std::exception.
struct EscapeUnwind {
  std::uint64_t call;
  Value value;
};

// The bound on nested procedure applications was reached. The formatter's
// error path lets it through where it otherwise cuts a failing diagnostic
// off, so a runaway recursion through the hooks ends at once instead of
// running into the bound again from every level it passed.
class NestingLimitError : public Error {
 public:
  using Error::Error;
};

// Counts one nested application for as long as it runs (the caller has
// checked the bound).
struct NestedApplication {
  int& depth;
  explicit NestedApplication(int& d) noexcept : depth(d) { ++depth; }
  ~NestedApplication() { --depth; }
  NestedApplication(const NestedApplication&) = delete;
  NestedApplication& operator=(const NestedApplication&) = delete;
};

class HostEnv {
 public:
  // An environment of its own: the standard ports, and the host's
  // procedures (host_procedures.cpp) bound.
  HostEnv();
  ~HostEnv();
  HostEnv(const HostEnv&) = delete;
  HostEnv& operator=(const HostEnv&) = delete;

  // Globals by name.
  const Value* lookup(std::string_view name) const {
    if (globals_.is_kept(name)) return &globals_.slot(globals_.kept_index());  // never a lazy slot
    return find_and_keep(name);
  }
  Value get(std::string_view name) const {  // throws "unbound variable: NAME"
    const Value* v = lookup(name);
    if (v == nullptr) unbound(name);
    return *v;
  }
  void set(std::string_view name, Value v);
  std::vector<std::string> global_names() const { return globals_.names(); }

  // Binds the built-in of `entry` to its name.
  void bind(const BuiltinEntry& entry) { set(entry.name, builtin_procedure(entry)); }

  // Applies a procedure. A built-in given a number of arguments it takes is
  // applied in place; everything else (and every error) goes through
  // apply_other.
  Value apply(const Value& procedure, std::span<const Value> args) {
    if (procedure.is_procedure()) {
      const auto& p = *detail::as<detail::Procedure>(procedure);
      if (p.form == detail::Procedure::Form::builtin && apply_depth < limits::k_max_apply_depth &&
          !detail::stack_low() && takes(p, args.size())) {
        NestedApplication depth(apply_depth);
        return p.builtin(*this, args);
      }
    }
    return apply_other(procedure, args);
  }
  Value apply(const Value& procedure, std::initializer_list<Value> args) {
    return apply(procedure, std::span<const Value>(args.begin(), args.size()));
  }
  // Procedure applications in progress, bounded by
  // limits::k_max_apply_depth.
  int apply_depth = 0;

  const Value& current_output_port() const noexcept { return current_output_; }
  const Value& current_error_port() const noexcept { return current_error_; }
  void set_current_output_port(Value port);
  void set_current_error_port(Value port);
  // Exchanges the current error port with `port`, which must be an output
  // port: for a caller that puts the port back afterwards.
  void exchange_current_error_port(Value& port) noexcept { current_error_.swap(port); }

  // Escapes. An escape is numbered; while its extent is open, invoking its
  // procedure with one value throws EscapeUnwind, which the opener catches.
  // Extents nest: the last opened is the first closed.
  std::uint64_t open_escape() {
    std::uint64_t id = next_escape_++;
    open_escapes_.push_back(id);
    return id;
  }
  void close_escape() noexcept { open_escapes_.pop_back(); }
  // A number for an escape whose extent is never open (its procedure, if
  // made, only reports that it was invoked too late).
  std::uint64_t closed_escape() noexcept { return next_escape_++; }
  bool escape_is_open(std::uint64_t id) const noexcept;
  bool any_escape_open() const noexcept { return !open_escapes_.empty(); }
  // The procedure that invokes escape `id`.
  Value escape_procedure(std::uint64_t id) const;

 protected:
  // What an environment built on this one learns of its globals: the
  // first `watched` slots are its own, and setting one by name calls
  // `write` instead of storing; a slot whose bit is set in `lazy` (slots
  // below 64) is made by `before_read` before a lookup returns it.
  struct SlotHooks {
    std::size_t watched = 0;
    void (*write)(HostEnv&, std::size_t, Value) = nullptr;
    std::uint64_t lazy = 0;
    void (*before_read)(const HostEnv&, std::size_t) = nullptr;
  };
  // An environment with no globals yet: the builder adds its own slots and
  // then binds the host's procedures.
  explicit HostEnv(SlotHooks hooks);
  void bind_host_procedures();
  // The slots: a lookup may make a lazy slot's value, so the table is
  // mutable.
  mutable GlobalTable globals_;

 private:
  const Value* find_and_keep(std::string_view name) const;
  Value apply_other(const Value& procedure, std::span<const Value> args);
  // Whether built-in `p` takes `n` arguments.
  static bool takes(const detail::Procedure& p, std::size_t n) noexcept {
    return n >= static_cast<std::size_t>(p.min_args) &&
           (p.max_args < 0 || n <= static_cast<std::size_t>(p.max_args));
  }
  [[noreturn]] static void unbound(std::string_view name);

  SlotHooks hooks_;
  Value current_output_;
  Value current_error_;
  std::uint64_t next_escape_ = 1;
  std::vector<std::uint64_t> open_escapes_;
};

}  // namespace tildefmt
