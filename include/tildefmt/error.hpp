#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>

namespace tildefmt {

/// A host error: what `error` signals, and how every failure of the library
/// reaches C++ callers. `what()` is the message.
///
///   try { rt.call("format", args); }
///   catch (const tildefmt::Error& e) { std::cerr << e.what() << '\n'; }
///
/// When a `format` call failed, `format_message()` is the formatter's own
/// message text (the diagnostic's message part, rendered), `position()` the
/// index in the control string where the directive was marked, if the
/// message carried one, and `diagnostic()` the complete line that was
/// written to the error port.
class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

  const std::optional<std::string>& format_message() const noexcept { return format_message_; }
  std::optional<std::size_t> position() const noexcept { return position_; }
  const std::optional<std::string>& diagnostic() const noexcept { return diagnostic_; }

  void set_format_details(std::string format_message, std::optional<std::size_t> position,
                          std::string diagnostic) {
    format_message_ = std::move(format_message);
    position_ = position;
    diagnostic_ = std::move(diagnostic);
  }

 private:
  std::string message_;
  std::optional<std::string> format_message_;
  std::optional<std::size_t> position_;
  std::optional<std::string> diagnostic_;
};

}  // namespace tildefmt
