#pragma once

// The exit statuses of the command-line tool, as documented in --help and
// the manual page.

namespace tildefmt::cli {

inline constexpr int k_exit_ok = 0;
// A format error or any other host error (for --each: in at least one record).
inline constexpr int k_exit_failure = 1;
// A bad command line: unknown option, missing operand, an argument that is
// not exactly one datum, an unreadable control file.
inline constexpr int k_exit_usage = 2;

}  // namespace tildefmt::cli
