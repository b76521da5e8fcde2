#pragma once

#include <string>

namespace tildefmt::cli {

// The --help text: synopsis, options, examples and exit statuses.
std::string usage_text();
// The --version line, "tildefmt 0.1.0" and a newline.
std::string version_text();
// The hint that follows a usage error.
inline constexpr const char* k_usage_hint = "Try 'tildefmt --help' for more information.\n";

}  // namespace tildefmt::cli
