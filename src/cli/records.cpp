/*
 * Reads input line by line and hands out one record per call of next(), as the arguments for one
 * formatter call. A line that is not skipped is either read whole, as Scheme data, a string or
 * JSON, or split into fields that make_args() turns into values. With a header, the first split
 * record supplies names instead of arguments. A bad record is returned with its error text, so the
 * caller can report it and go on.
 */
#include "cli/records.hpp"

#include <string>

#include "cli/csv.hpp"
#include "cli/field_value.hpp"
#include "cli/json_record.hpp"
#include "cli/limits.hpp"
#include "cli/record.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt::cli {

namespace {

std::string too_long_message(std::size_t limit) {
  return "record longer than " + std::to_string(limit) + " bytes, skipped";
}

// "at column C" of the line the offset is on, or "at line L, column C" when
// the record runs over several lines; columns count code points from 1.
std::string position(std::string_view record, std::size_t offset, unsigned long first_line) {
  unsigned long line = first_line;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < record.size(); ++i) {
    if (record[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::size_t column = 1;
  for (std::size_t i = line_start; i < offset && i < record.size(); ++i) {
    column += (static_cast<unsigned char>(record[i]) & 0xC0) != 0x80;
  }
  std::string text = " at ";
  if (line != first_line) text += "line " + std::to_string(line) + ", ";
  return text + "column " + std::to_string(column);
}

}  // namespace

RecordReader::RecordReader(const Options& options, int fd, std::function<void()> before_wait)
    : options_(options),
      lines_(fd, k_max_record_bytes, std::move(before_wait)),
      header_pending_(options.header) {}

bool RecordReader::skipped(const std::string& line) const {
  // The emptiness test matters: every line starts with an empty string, so without it all input
  // would be skipped.
  if (!options_.comment.empty() && line.starts_with(options_.comment)) return true;
  if (options_.skip_blank && line.find_first_not_of(" \t") == std::string::npos) return true;
  return false;
}

bool RecordReader::csv_fields(std::string& error) {
  // Taken before more lines are appended, so that error positions count from the line the record
  // starts on.
  const unsigned long first = lines_.line_number();
  for (;;) {
    // Parses the whole accumulated record again after each added line. Those lines do not pass
    // through skipped(), so a quoted field may hold blank lines or the comment character.
    CsvParse parse = parse_csv(line_, options_.separator[0], fields_);
    if (parse.status == CsvParse::Status::complete) return true;
    if (parse.status == CsvParse::Status::bad) {
      error = parse.error + position(line_, parse.error_offset, first);
      return false;
    }
    // A quoted field runs on: its newline is data, the next line continues.
    line_.push_back('\n');
    const LineReader::Status got = lines_.append_next(line_);
    if (got == LineReader::Status::too_long) {
      error = too_long_message(lines_.max_bytes());
      return false;
    }
    if (got == LineReader::Status::end) {
      error = "csv: unterminated quoted field" + position(line_, parse.error_offset, first);
      return false;
    }
  }
}

void RecordReader::make_args(Record& record) {
  if (options_.alist) {
    // Names and fields are paired by index, so the counts must agree; next() turns this throw into
    // the record's error. Without --alist the counts are not compared.
    if (fields_.size() != names_.size()) {
      throw Error("the record has " + std::to_string(fields_.size()) + " field" +
                  (fields_.size() == 1 ? "" : "s") + ", the header " + std::to_string(names_.size()));
    }
    std::vector<Value> pairs;
    pairs.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      pairs.push_back(cons(names_[i], field_value(fields_[i], options_.is_string(i))));
    }
    // The call gets a single argument, the list of pairs: names id and qty with two fields give
    // ((id . V1) (qty . V2)).
    record.args.push_back(list(pairs));
    return;
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    record.args.push_back(field_value(fields_[i], options_.is_string(i)));
  }
}

// False means the end of input. True means a record whose `error` is empty if it was read, or says
// why it was not.
bool RecordReader::next(Record& record) {
  for (;;) {
    record.args.clear();
    record.error.clear();
    const LineReader::Status got = lines_.next(line_);
    if (got == LineReader::Status::end) return false;
    record.line = lines_.line_number();
    if (got == LineReader::Status::too_long) {
      record.error = too_long_message(lines_.max_bytes());
      return true;
    }
    if (skipped(line_)) continue;
    try {
      switch (options_.format) {
        case RecordFormat::data:
          if (options_.strings) {
            record.args.push_back(make_string(line_));
          } else {
            record.args = read_record(line_);
          }
          return true;
        case RecordFormat::json: record.args = json_record(line_); return true;
        case RecordFormat::csv:
          // csv_fields() has already filled in the error, and args is still empty.
          if (!csv_fields(record.error)) return true;
          break;
        case RecordFormat::separated: split_fields(line_, options_.separator, fields_); break;
      }
      if (header_pending_) {
        // Names become symbols as written, whatever -s or -S say, and the loop moves on to the
        // first real record.
        header_pending_ = false;
        for (const std::string& name : fields_) names_.push_back(symbol(name));
        continue;
      }
      make_args(record);
    } catch (const Error& e) {
      // make_args() may throw after some fields were converted; clearing keeps a failed record
      // from carrying partial arguments.
      record.args.clear();
      record.error = e.what();
    }
    return true;
  }
}

}  // namespace tildefmt::cli
