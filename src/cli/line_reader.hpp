#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace tildefmt::cli {

// Reads an input stream line by line without ever holding more than a set
// number of bytes of one line. A line ends at LF; a CR before the LF (a line
// written on Windows) is dropped, and a last line without a newline is a
// line like any other.
//
//   LineReader lines(std::cin, k_max_record_bytes);
//   std::string line;
//   while (lines.next(line) != LineReader::Status::end) ...
class LineReader {
 public:
  enum class Status {
    line,      // `line` holds the next line
    too_long,  // the next line exceeded the limit; it was skipped to its end
    end,       // no more input (or a read error: see failed())
  };

  LineReader(std::istream& in, std::size_t max_bytes) : in_(*in.rdbuf()), max_bytes_(max_bytes) {}

  Status next(std::string& line);
  // Like next(), but appends to `text` and counts `text`'s size against the
  // limit: for a record that spans several lines.
  Status append_next(std::string& text);

  // The number of the line last returned, from 1.
  unsigned long line_number() const { return line_number_; }
  std::size_t max_bytes() const { return max_bytes_; }
  bool failed() const { return failed_; }

 private:
  std::streambuf& in_;
  std::size_t max_bytes_;
  unsigned long line_number_ = 0;
  bool failed_ = false;
};

}  // namespace tildefmt::cli
