/*
 * Fetches the control string from the command line or by reading a descriptor to its end in
 * chunks. Each failure comes back as a UsageError naming the source, and no partial text is
 * returned with it.
 */
#include "cli/control_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/limits.hpp"

namespace tildefmt::cli {

namespace {

// Closes the descriptor it was given when it goes out of scope.
class FileDescriptor {
 public:
  // With `owned` false the descriptor stays open afterwards, as standard input must.
  explicit FileDescriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FileDescriptor() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

std::string error_text(int error) { return std::strerror(error); }

}  // namespace

std::variant<std::string, UsageError> control_text(const Options& options) {
  if (options.control) return *options.control;
  // Dereferenced unchecked: the options must hold a file name when they hold no control operand.
  const std::string& name = *options.control_file;
  const bool from_stdin = name == "-";
  const std::string shown = from_stdin ? "standard input" : "'" + name + "'";
  FileDescriptor file(from_stdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC), !from_stdin);
  if (file.get() < 0) return UsageError{"cannot open " + shown + ": " + error_text(errno)};
  struct stat info {};
  // A directory can be opened read-only and would fail only at the read. If fstat itself fails,
  // the read decides.
  if (::fstat(file.get(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return UsageError{"cannot read the control string from " + shown + ": it is a directory"};
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return UsageError{"cannot read the control string from " + shown + ": " + error_text(errno)};
    }
    // Tested before the append, so `text` never grows past the limit; exactly k_max_control_bytes
    // is still accepted.
    if (text.size() + static_cast<std::size_t>(n) > k_max_control_bytes) {
      return UsageError{"the control string in " + shown + " is longer than " +
                        std::to_string(k_max_control_bytes) + " bytes"};
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace tildefmt::cli
