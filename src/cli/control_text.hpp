#pragma once

#include <string>
#include <variant>

#include "cli/options.hpp"

namespace tildefmt::cli {

// The control string's text: the operand itself, or the whole content of
// the -f file (standard input for "-"), trailing newline included.
std::variant<std::string, UsageError> control_text(const Options& options);

}  // namespace tildefmt::cli
