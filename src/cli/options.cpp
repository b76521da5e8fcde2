#include "cli/options.hpp"

#include <string_view>

namespace tildefmt::cli {

namespace {

constexpr std::string_view k_file_long_eq = "--file=";

bool is_option_word(std::string_view w) { return w.size() > 1 && w[0] == '-'; }

}  // namespace

std::variant<Options, UsageError> parse_options(std::span<const std::string> words) {
  Options o;
  std::size_t i = 0;
  for (; i < words.size(); ++i) {
    std::string_view w = words[i];
    if (w == "--") {
      ++i;
      break;
    }
    if (!is_option_word(w)) break;
    if (w == "-h" || w == "--help") {
      o.action = Options::Action::help;
      return o;
    }
    if (w == "--version") {
      o.action = Options::Action::version;
      return o;
    }
    if (w == "--each") {
      o.each = true;
    } else if (w == "-s" || w == "--strings") {
      o.strings = true;
    } else if (w == "-f" || w == "--file") {
      if (i + 1 == words.size()) return UsageError{"option '" + std::string(w) + "' needs a file name"};
      o.control_file = words[++i];
    } else if (w.starts_with(k_file_long_eq)) {
      o.control_file = std::string(w.substr(k_file_long_eq.size()));
    } else {
      return UsageError{"unknown option '" + std::string(w) + "'"};
    }
  }
  if (!o.control_file) {
    if (i == words.size()) return UsageError{"missing control string"};
    o.control = words[i++];
  }
  o.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  if (o.control_file && o.control_file->empty()) return UsageError{"empty file name after -f"};
  if (o.each && !o.args.empty()) {
    return UsageError{"--each takes its arguments from standard input, not from the command line"};
  }
  if (o.each && o.control_file == "-") {
    return UsageError{
        "--each reads records from standard input, so the control string cannot come from there"};
  }
  return o;
}

}  // namespace tildefmt::cli
