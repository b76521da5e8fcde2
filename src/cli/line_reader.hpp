#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tildefmt::cli {

// Reads a file descriptor line by line without ever holding more than a set
// number of bytes of one line. A line ends at LF; a CR before the LF (a line
// written on Windows) is dropped, and a last line without a newline is a
// line like any other.
//
// `before_wait` runs before each read that may have to wait for input (no
// input is ready on a pipe or terminal), so that the output made so far can
// be written out while the writer of the input takes its time; input from
// a regular file or a pipe holding data never waits.
//
//   LineReader lines(STDIN_FILENO, k_max_record_bytes, [&] { out.flush(); });
//   std::string line;
//   while (lines.next(line) != LineReader::Status::end) ...
class LineReader {
 public:
  enum class Status {
    line,      // `line` holds the next line
    too_long,  // the next line exceeded the limit; it was skipped to its end
    end,       // no more input (or a read error: see failed())
  };

  LineReader(int fd, std::size_t max_bytes, std::function<void()> before_wait = {});

  Status next(std::string& line);
  // Like next(), but appends to `text` and counts `text`'s size against the
  // limit: for a record that spans several lines.
  Status append_next(std::string& text);

  // The number of the line last returned, from 1.
  unsigned long line_number() const { return line_number_; }
  std::size_t max_bytes() const { return max_bytes_; }
  bool failed() const { return failed_; }

 private:
  // Reads the next piece of input into the buffer; false at the end of the
  // input or on a read error.
  bool fill();

  int fd_;
  std::size_t max_bytes_;
  std::function<void()> before_wait_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  unsigned long line_number_ = 0;
  bool failed_ = false;
};

}  // namespace tildefmt::cli
