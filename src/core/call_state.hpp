#pragma once

// The counters of the `format` call in progress, each group with one job:
// how deep the formatter is nested, what the outermost call has used of its
// budget, and the diagnostic being written. The Module holds one of each.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/limits.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt {

// The nesting depths, each bounded in runtime/limits.hpp. (Procedure
// applications are the host environment's apply_depth.)
struct Depths {
  int run = 0;         // interpreter runs
  int render = 0;      // renderings by custom types
  int diagnostic = 0;  // diagnostics being written
};

// The runs, the work and the output since the outermost `format` call
// began, and the most one call may have (limits::k_max_runs_per_call,
// k_max_work_per_call and k_max_output_per_call; tests lower them). Work is
// charged by the runs, the output primitives and the renderers; it is
// checked by the runs and the output primitives, which raise the
// formatter's errors.
struct CallBudget {
  std::uint64_t runs = 0;
  std::uint64_t run_limit = limits::k_max_runs_per_call;
  std::uint64_t work = 0;
  std::uint64_t work_limit = limits::k_max_work_per_call;
  std::uint64_t output = 0;
  std::uint64_t output_limit = limits::k_max_output_per_call;
};

// The diagnostic being written.
struct DiagnosticState {
  // Set by the positional error reporter for the error being raised.
  std::optional<std::size_t> position;
  // Receives, while a diagnostic is written, the text `format` delivers to
  // `port`.
  std::string* capture = nullptr;
  Value port;
  // Set while the error path applies `format:format` for a piece of the
  // diagnostic: that call replaces the failing call's per-call state (so
  // after an error the globals hold what the diagnostic left), where any
  // other call made during a call puts the running call's state back.
  bool writing_piece = false;
};

}  // namespace tildefmt
