#pragma once

// The built-in procedures that loading binds to the module's globals. Each
// file that implements one declares it here, so this header is the map of
// the procedures. (The host's own procedures are listed by
// runtime/host_support.hpp.)

#include <span>
#include <vector>

#include "core/module.hpp"

namespace tildefmt::builtins {

using Args = std::span<const Value>;

// core/output.cpp
Value format_pp(Module& m, Args a);
Value format_force_output(Module& m, Args a);
Value format_out_str(Module& m, Args a);
Value format_out_char(Module& m, Args a);
// core/error.cpp
Value format_abort(Module& m, Args a);
Value format_error(Module& m, Args a);
// core/format.cpp
Value format_format(Module& m, Args a);
// The planned half of format_format: true with the result, or false,
// having changed nothing anyone can see, when the interpreter must make the
// call. It runs no program code and writes no diagnostic.
bool format_from_plan(Module& m, Args a, Value& result);
// interpreter/run.cpp
Value format_format_work(Module& m, Args a);
// render/object_printer.cpp
Value format_char_to_string(Module& m, Args a);
Value obj_to_string(Module& m, Args a);
// render/padding.cpp
Value format_pad_str(Module& m, Args a);
Value format_obj_to_str_padded(Module& m, Args a);
// render/number_text.cpp
Value format_num_to_str_padded(Module& m, Args a);
// render/case_conversion.cpp
Value string_upcase(Module& m, Args a);
Value string_downcase(Module& m, Args a);
Value string_capitalize(Module& m, Args a);
Value string_capitalize_first(Module& m, Args a);

// A procedure of the module as the host's table of built-ins takes it: the
// environment that applies a module's procedure is always its Module.
template <Value (*F)(Module&, Args)>
Value on_module(HostEnv& env, Args a) {
  return F(static_cast<Module&>(env), a);
}

}  // namespace tildefmt::builtins
