#include "cli/line_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace tildefmt::cli {

namespace {

constexpr std::size_t k_read_bytes = std::size_t{1} << 16;

// Whether a read of `fd` would return at once (data, the end of the input or
// an error are there). A regular file is always ready.
bool input_ready(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

}  // namespace

LineReader::LineReader(int fd, std::size_t max_bytes, std::function<void()> before_wait)
    : fd_(fd),
      max_bytes_(max_bytes),
      before_wait_(std::move(before_wait)),
      buffer_(std::make_unique<char[]>(k_read_bytes)) {}

bool LineReader::fill() {
  if (at_end_) return false;
  if (before_wait_ && !input_ready(fd_)) before_wait_();
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get(), k_read_bytes);
    if (n > 0) {
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Standard input left non-blocking by whoever shares it: wait for it
      // as a blocking read would.
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // A failing read (a directory, an I/O error) ends the input too.
    failed_ = n < 0;
    at_end_ = true;
    return false;
  }
}

LineReader::Status LineReader::next(std::string& line) {
  line.clear();
  return append_next(line);
}

LineReader::Status LineReader::append_next(std::string& text) {
  const std::size_t start = text.size();
  bool any = false;
  bool too_long = false;
  for (;;) {
    if (pos_ == end_ && !fill()) break;
    any = true;
    const char* from = buffer_.get() + pos_;
    const std::size_t ready = end_ - pos_;
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', ready));
    const std::size_t take = newline != nullptr ? static_cast<std::size_t>(newline - from) : ready;
    if (!too_long && text.size() + take > max_bytes_) {
      // Drop what was kept of this line, and the rest of it unread.
      text.resize(start);
      text.shrink_to_fit();
      too_long = true;
    }
    if (!too_long) {
      // Grow as append would, but never past the limit.
      if (text.size() + take > text.capacity()) {
        text.reserve(std::min(max_bytes_, std::max(text.size() + take, 2 * text.capacity() + 64)));
      }
      text.append(from, take);
    }
    pos_ += take;
    if (newline != nullptr) {
      ++pos_;
      ++line_number_;
      if (too_long) return Status::too_long;
      if (text.size() > start && text.back() == '\r') text.pop_back();
      return Status::line;
    }
  }
  if (!any) return Status::end;
  ++line_number_;
  if (too_long) return Status::too_long;
  if (text.size() > start && text.back() == '\r') text.pop_back();
  return Status::line;
}

}  // namespace tildefmt::cli
