#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tildefmt::cli {

// The tool's standard output and its messages on standard error. Output is
// kept in a buffer and written in large pieces; it is written out before
// every message, so output and messages keep their order, before a read of
// input that may have to wait (flush(), called by the record reader), when
// the buffer is full and at the end.
//
// When a write fails, standard output is lost: what was still buffered is
// dropped and every later write fails at once. The record whose output was
// the first not to reach standard output in full is remembered, so the
// failure names it however much later it was noticed.
//
//   Output out;
//   out.begin_record(3);
//   out.write("<3>\n");
//   out.report("line 4: bad record");  // "<3>\n" is written first
class Output {
 public:
  // Buffers for standard output unless another descriptor is given.
  explicit Output(int fd = 1) : fd_(fd) {}

  // Appends to the output; writes the buffer out when it is full. Throws
  // tildefmt::Error when standard output is lost.
  void write(std::string_view bytes);
  // The output that follows belongs to the record that starts on `line`
  // (from 1; 0 for output that is not a record's).
  void begin_record(unsigned long line);
  // Writes out what is buffered. False when standard output is lost (now
  // or before).
  bool flush();

  bool lost() const { return lost_; }
  // Writes "tildefmt: line N: error writing standard output: REASON", N
  // being the first record whose output did not reach standard output in
  // full ("line N: " left out for output that is not a record's). Only the
  // first call writes anything.
  void report_lost();

  // Writes text to standard error once the output before it is written.
  void diagnostic(std::string_view text);
  // Writes "tildefmt: " + message + newline as a diagnostic.
  void report(std::string_view message);

 private:
  struct RecordStart {
    unsigned long line;
    std::size_t offset;  // in buffer_
  };
  // Writes all of `bytes` to the descriptor; the number written before a
  // failure otherwise, with error_ set.
  std::size_t write_fully(std::string_view bytes);
  void lose(unsigned long line);

  int fd_;
  std::string buffer_;
  // Where each record's output starts in the buffer, in order; the first
  // entry is at offset 0.
  std::vector<RecordStart> starts_{{0, 0}};
  bool lost_ = false;
  bool lost_reported_ = false;
  unsigned long lost_line_ = 0;
  int error_ = 0;
};

}  // namespace tildefmt::cli
