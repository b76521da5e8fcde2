#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tildefmt::cli {

// How --each turns one input record into the arguments of one call.
enum class RecordFormat {
  data,       // the line holds Scheme data
  csv,        // RFC 4180 comma-separated fields
  separated,  // fields split at a separator string (--tsv, -F)
  json,       // one JSON value a line
};

// What the command line asks for, before any file is read.
struct Options {
  enum class Action { format, check, help, version };
  Action action = Action::format;
  // The control string given as the first operand, or the file named by
  // -f/--file ("-" = standard input); exactly one of them is set for
  // Action::format and Action::check.
  std::optional<std::string> control;
  std::optional<std::string> control_file;
  bool each = false;
  RecordFormat format = RecordFormat::data;
  // The field separator of --csv (one byte) or of the separated format.
  std::string separator = ",";
  // Every argument or field is a string, unread.
  bool strings = false;
  // Argument or field numbers (from 1) taken as strings, unread: -S.
  std::vector<bool> string_positions;
  bool header = false;
  bool alist = false;
  bool skip_blank = false;
  // A line that begins with this text is no record (--comment).
  std::string comment;
  // The operands after the control string, as typed.
  std::vector<std::string> args;

  // Whether argument or field `index` (from 0) is taken as a string.
  bool is_string(std::size_t index) const {
    return strings || (index < string_positions.size() && string_positions[index]);
  }
};

// A command line that cannot be carried out; `message` has no "tildefmt: "
// prefix. An empty message: the option parser already printed its own.
struct UsageError {
  std::string message;
};

// Parses the words after the program name with getopt_long: combined short
// options (-sf FILE), attached values (-fFILE, --file=FILE) and unambiguous
// abbreviations of long options. Options are recognised only before the
// first operand (and never after "--"), so data such as `-5` can follow the
// control string unquoted.
//
//   parse_options({"-s", "~a~%", "x"})  // strings, control "~a~%", args {"x"}
std::variant<Options, UsageError> parse_options(std::span<const std::string> words);

}  // namespace tildefmt::cli
