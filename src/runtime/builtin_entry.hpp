#pragma once

// Tables of built-in procedures: each library of built-ins (the host's
// procedures, the formatter's module) lists its procedures as rows, and the
// environment binds a procedure object for each row.

#include "runtime/object.hpp"

namespace tildefmt {

// One row of a table of built-in procedures: its Scheme name, the C++
// function behind it and its arity.
struct BuiltinEntry {
  const char* name;
  detail::BuiltinFn fn;
  int min_args;
  int max_args;  // -1: any
};

// The procedure object of a built-in: one immortal object per entry,
// shared by every environment.
Value builtin_procedure(const BuiltinEntry& entry);

}  // namespace tildefmt
