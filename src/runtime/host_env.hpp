#pragma once

// What the host's procedures need of the environment that applies them: the
// current ports and a way to apply a procedure. The formatter's Module is
// such an environment; the host layer knows it only as this base.

#include <span>

#include "tildefmt/value.hpp"

namespace tildefmt {

class HostEnv {
 public:
  using ApplyFn = Value (*)(HostEnv&, const Value&, std::span<const Value>);

  const Value& current_output_port() const noexcept { return current_output_; }
  const Value& current_error_port() const noexcept { return current_error_; }
  // Applies a procedure the way the environment applies it (arity, depth
  // bound, escapes).
  Value apply(const Value& procedure, std::span<const Value> args) { return apply_(*this, procedure, args); }

  HostEnv(const HostEnv&) = delete;
  HostEnv& operator=(const HostEnv&) = delete;

 protected:
  HostEnv(ApplyFn apply_fn, Value output, Value error) noexcept
      : current_output_(std::move(output)), current_error_(std::move(error)), apply_(apply_fn) {}
  ~HostEnv() = default;

  Value current_output_;
  Value current_error_;

 private:
  ApplyFn apply_;
};

}  // namespace tildefmt
