#pragma once

#include <initializer_list>
#include <span>

#include "core/module.hpp"

namespace tildefmt {

// Reports an error through the global `format:error` (message and message
// arguments). Never returns: the diagnostic is written, `format:abort`
// signals the host error, and should that return, the failing `format` call
// is left through its escape continuation.
[[noreturn]] void raise_format_error(Module& m, const char* message,
                                     std::span<const Value> message_args = {});
[[noreturn]] void raise_format_error(Module& m, const char* message,
                                     std::initializer_list<Value> message_args);

}  // namespace tildefmt
