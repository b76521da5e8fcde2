/*
 * Splits one record in a single pass, with the index `i` moving from field to field and each field
 * built in place in the caller's vector. An early return for an open or misplaced quote leaves the
 * fields read so far, the faulty one included.
 */
#include "cli/csv.hpp"

#include <algorithm>

namespace tildefmt::cli {

CsvParse parse_csv(std::string_view record, char separator, std::vector<std::string>& fields) {
  fields.clear();
  CsvParse result;
  std::size_t i = 0;
  const std::size_t n = record.size();
  for (;;) {
    std::string& field = fields.emplace_back();
    if (i < n && record[i] == '"') {
      const std::size_t open = i++;
      for (;;) {
        if (i == n) {
          result.status = CsvParse::Status::unfinished;
          result.error_offset = open;
          return result;
        }
        const char c = record[i++];
        if (c != '"') {
          field.push_back(c);
        } else if (i < n && record[i] == '"') {
          field.push_back('"');
          ++i;
        } else {
          break;
        }
      }
      if (i < n && record[i] != separator) {
        result.status = CsvParse::Status::bad;
        result.error = "csv: text after the closing quote of a field";
        result.error_offset = i;
        return result;
      }
    } else {
      // A missing separator gives npos, which min turns into the record's end; a missing quote
      // stays npos and so is never below `end`.
      const std::size_t end = std::min(record.find(separator, i), n);
      const std::size_t quote = record.find('"', i);
      if (quote < end) {
        result.status = CsvParse::Status::bad;
        result.error = "csv: a quote inside an unquoted field (quote the whole field and double the quote)";
        result.error_offset = quote;
        return result;
      }
      field.assign(record.substr(i, end - i));
      i = end;
    }
    // Tested before the separator is skipped, so "a," goes round once more and yields "a" and an
    // empty field.
    if (i == n) return result;
    ++i;  // the separator
  }
}

}  // namespace tildefmt::cli
