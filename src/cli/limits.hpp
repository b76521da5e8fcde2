#pragma once

#include <cstddef>

// Input sizes the command-line tool accepts. A stream that is not line data
// at all (/dev/zero, a binary file) would otherwise be read into memory
// whole before the first record is refused.

namespace tildefmt::cli {

// Bytes in one input record (a line, or a CSV record with its embedded
// newlines). 64 MiB is far beyond any line of text a report is made from,
// and a longer one is refused without holding more than this in memory.
inline constexpr std::size_t k_max_record_bytes = std::size_t{1} << 26;
// Bytes in a control file read with -f: the same bound.
inline constexpr std::size_t k_max_control_bytes = std::size_t{1} << 26;

}  // namespace tildefmt::cli
