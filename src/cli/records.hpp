#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/line_reader.hpp"
#include "cli/options.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::cli {

// Reads the records of --each in the format the options name and turns
// each into the arguments of one call, skipping blank and comment lines and
// the header as the options ask. It holds one record at a time.
// `before_wait` runs before a read of the input that may have to wait.
//
//   RecordReader records(options, STDIN_FILENO, [&] { out.flush(); });
//   Record r;
//   while (records.next(r)) if (r.error.empty()) call(r.args) else report(r.error);
class RecordReader {
 public:
  RecordReader(const Options& options, int fd, std::function<void()> before_wait);

  struct Record {
    // The line the record starts on, from 1.
    unsigned long line = 0;
    std::vector<Value> args;
    // Why the record has no arguments, when it is bad; empty otherwise.
    std::string error;
  };

  // Reads the next record; false at the end of the input.
  bool next(Record& record);
  // The input ended with a read error rather than at its end.
  bool failed() const { return lines_.failed(); }

 private:
  bool skipped(const std::string& line) const;
  // Reads the fields of a CSV record that starts in `line_`, reading more
  // lines while a quoted field is open. False with `error` set when the
  // record is bad.
  bool csv_fields(std::string& error);
  void make_args(Record& record);

  const Options& options_;
  LineReader lines_;
  std::string line_;
  std::vector<std::string> fields_;
  // The header's names as symbols, once the header was read.
  std::vector<Value> names_;
  bool header_pending_;
};

}  // namespace tildefmt::cli
