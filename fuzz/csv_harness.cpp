// libFuzzer harness for the CSV record reader of the command-line tool.
// The first byte picks the separator; the rest is one record's text. A
// record that reads completely must survive a round trip: its fields,
// written back with every field quoted, read as the same fields.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/csv.hpp"

namespace {

std::string quoted_record(const std::vector<std::string>& fields, char separator) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out.push_back('"');
    for (char c : fields[i]) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

[[noreturn]] void fail(const char* what, std::string_view record) {
  std::fprintf(stderr, "csv harness: %s for the record [%.*s]\n", what, static_cast<int>(record.size()),
               record.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char separator = data[0] == '"' ? ',' : static_cast<char>(data[0]);
  std::string_view record(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> fields;
  tildefmt::cli::CsvParse parse = tildefmt::cli::parse_csv(record, separator, fields);
  if (parse.status == tildefmt::cli::CsvParse::Status::bad) {
    if (parse.error.empty() || parse.error_offset > record.size())
      fail("an error without message or place", record);
    return 0;
  }
  if (parse.status == tildefmt::cli::CsvParse::Status::unfinished) {
    if (parse.error_offset >= record.size() || record[parse.error_offset] != '"') {
      fail("an unfinished field that does not start at a quote", record);
    }
    return 0;
  }
  if (fields.empty()) fail("a complete record without fields", record);
  std::string again = quoted_record(fields, separator);
  std::vector<std::string> reread;
  if (tildefmt::cli::parse_csv(again, separator, reread).status !=
          tildefmt::cli::CsvParse::Status::complete ||
      reread != fields) {
    fail("fields that do not survive quoting", record);
  }
  return 0;
}
