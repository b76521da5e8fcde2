#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tildefmt::cli {

// The outcome of reading one CSV record (RFC 4180) from a text.
struct CsvParse {
  enum class Status {
    complete,    // `fields` holds the record
    unfinished,  // a quoted field is still open at the end: more lines follow
    bad,         // `error` says what is wrong, at byte `error_offset`
  };
  Status status = Status::complete;
  std::string error;
  std::size_t error_offset = 0;
};

// Splits `record` (one record, its embedded newlines included, its final
// line break not) into fields separated by `separator`. A field may be
// quoted with '"'; inside quotes the separator and newlines are data and
// '""' is one quote. A quote inside an unquoted field, or text after the
// closing quote of a field, is an error.
//
//   parse_csv(R"(a,"b ""c""",,"d,e")", ',', f)  // f: a | b "c" | (empty) | d,e
CsvParse parse_csv(std::string_view record, char separator, std::vector<std::string>& fields);

}  // namespace tildefmt::cli
