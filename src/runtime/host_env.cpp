/*
 * Finds and stores globals by name, holds the current ports, and carries out the applications that
 * the header's inline apply does not finish itself. A lookup that misses the kept name lands in
 * find_and_keep, which has a lazy slot made by its hook or remembers a plain one for next time.
 * Applications reaching apply_other are counted in apply_depth and then split by form; an escape
 * checks open_escapes_ and leaves by throwing EscapeUnwind.
 */
#include "runtime/host_env.hpp"

#include <string>
#include <utility>

#include "runtime/host_support.hpp"
#include "tildefmt/port.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {

HostEnv::HostEnv(SlotHooks hooks)
    : hooks_(hooks), current_output_(standard_output_port()), current_error_(standard_error_port()) {}

// With empty hooks no slot is watched or lazy, so the null callbacks are never called.
HostEnv::HostEnv() : HostEnv(SlotHooks{}) { bind_host_procedures(); }

HostEnv::~HostEnv() = default;

void HostEnv::bind_host_procedures() {
  const std::vector<BuiltinEntry>& table = host::procedure_table();
  globals_.reserve(globals_.size() + table.size());
  for (const BuiltinEntry& entry : table) bind(entry);
}

void HostEnv::unbound(std::string_view name) { throw Error("unbound variable: " + std::string(name)); }

const Value* HostEnv::find_and_keep(std::string_view name) const {
  std::size_t index = globals_.find(name);
  if (index == GlobalTable::k_none) return nullptr;
  // The bound comes first because shifting a 64-bit value by 64 or more is undefined. A lazy slot
  // is deliberately not kept: lookup answers a kept name without coming here, which would skip
  // before_read.
  if (index < 64 && ((hooks_.lazy >> index) & 1) != 0) {
    hooks_.before_read(*this, index);
  } else {
    globals_.keep(name, index);
  }
  return &globals_.slot(index);
}

void HostEnv::set(std::string_view name, Value v) {
  std::size_t index = globals_.find(name);
  if (index == GlobalTable::k_none) {
    globals_.add(name, std::move(v));
  } else if (index < hooks_.watched) {
    hooks_.write(*this, index, std::move(v));
  } else {
    globals_.slot(index) = std::move(v);
  }
}

void HostEnv::set_current_output_port(Value port) {
  if (!is_output_port(port)) throw Error("current-output-port: not an output port");
  current_output_ = std::move(port);
}

void HostEnv::set_current_error_port(Value port) {
  if (!is_output_port(port)) throw Error("current-error-port: not an output port");
  current_error_ = std::move(port);
}

bool HostEnv::escape_is_open(std::uint64_t id) const noexcept {
  for (std::uint64_t open : open_escapes_) {
    if (open == id) return true;
  }
  return false;
}

Value HostEnv::escape_procedure(std::uint64_t id) const {
  Value proc = detail::make_object<detail::Procedure>(detail::Procedure::Form::escape, "escape");
  auto* p = detail::as<detail::Procedure>(proc);
  p->escape_owner = this;
  p->escape_call = id;
  return proc;
}

namespace {

struct ApplyDepth {
  int& depth;
  explicit ApplyDepth(int& d) : depth(d) {
    // The count bounds the nesting on any stack; the measure catches a
    // smaller stack, or larger frames, first.
    if (depth >= limits::k_max_apply_depth || detail::stack_low()) {
      throw NestingLimitError("apply: too many nested procedure calls");
    }
    // Counted only after the check: when the constructor throws, the destructor does not run, so
    // an earlier increment would never be undone.
    ++depth;
  }
  ~ApplyDepth() { --depth; }
  ApplyDepth(const ApplyDepth&) = delete;
  ApplyDepth& operator=(const ApplyDepth&) = delete;
};

[[noreturn]] void arity_error(const detail::Procedure& p, std::size_t given) {
  throw Error(p.name + ": wrong number of arguments (" + std::to_string(given) + " given)");
}

}  // namespace

Value HostEnv::apply_other(const Value& procedure, std::span<const Value> args) {
  if (!procedure.is_procedure()) throw Error("apply: not a procedure: " + write_string(procedure));
  const auto& p = *detail::as<detail::Procedure>(procedure);
  ApplyDepth depth(apply_depth);
  switch (p.form) {
    case detail::Procedure::Form::builtin: {
      if (!takes(p, args.size())) arity_error(p, args.size());
      return p.builtin(*this, args);
    }
    case detail::Procedure::Form::native: return p.native(args);
    case detail::Procedure::Form::escape: {
      // The owner is compared as well as the number because each environment numbers its escapes
      // from 1, so escape 1 of another environment could otherwise match one open here.
      if (p.escape_owner != this || !escape_is_open(p.escape_call)) {
        throw Error("escape continuation invoked after its format call returned");
      }
      if (args.size() != 1) arity_error(p, args.size());
      throw EscapeUnwind{p.escape_call, args[0]};
    }
  }
  return Value();
}

}  // namespace tildefmt
