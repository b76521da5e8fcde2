#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tildefmt::cli {

// What the command line asks for, before any file is read.
struct Options {
  enum class Action { format, help, version };
  Action action = Action::format;
  // The control string given as the first operand, or the file named by
  // -f/--file ("-" = standard input); exactly one of them is set for
  // Action::format.
  std::optional<std::string> control;
  std::optional<std::string> control_file;
  bool each = false;
  bool strings = false;
  // The operands after the control string, as typed.
  std::vector<std::string> args;
};

// A command line that cannot be carried out; `message` has no "tildefmt: "
// prefix.
struct UsageError {
  std::string message;
};

// Parses the words after the program name. Options are recognised only
// before the first operand (and never after "--"), so data such as `-5`
// can follow the control string unquoted.
//
//   parse_options({"-s", "~a~%", "x"})  // strings, control "~a~%", args {"x"}
std::variant<Options, UsageError> parse_options(std::span<const std::string> words);

}  // namespace tildefmt::cli
