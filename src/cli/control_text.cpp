#include "cli/control_text.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace tildefmt::cli {

namespace {

std::string read_stream(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::variant<std::string, UsageError> control_text(const Options& options) {
  if (options.control) return *options.control;
  const std::string& name = *options.control_file;
  if (name == "-") {
    std::string text = read_stream(std::cin);
    if (std::cin.bad()) return UsageError{"cannot read the control string from standard input"};
    return text;
  }
  std::ifstream file(name, std::ios::binary);
  if (!file) return UsageError{"cannot open '" + name + "': " + std::strerror(errno)};
  std::string text = read_stream(file);
  if (file.bad()) return UsageError{"cannot read '" + name + "'"};
  return text;
}

}  // namespace tildefmt::cli
