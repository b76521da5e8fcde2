#include "cli/output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tildefmt/error.hpp"

namespace tildefmt::cli {

namespace {

// Large enough that a write costs little per record, small enough to fill
// a pipe (64 KiB on Linux) in one write.
constexpr std::size_t k_buffer_bytes = std::size_t{1} << 16;

constexpr std::string_view k_write_failed = "error writing standard output";

}  // namespace

void Output::write(std::string_view bytes) {
  if (lost_) throw Error(std::string(k_write_failed));
  if (buffer_.size() + bytes.size() <= k_buffer_bytes) {
    if (buffer_.capacity() < k_buffer_bytes) buffer_.reserve(k_buffer_bytes);
    buffer_.append(bytes);
    return;
  }
  if (!flush()) throw Error(std::string(k_write_failed));
  if (bytes.size() < k_buffer_bytes) {
    buffer_.append(bytes);
    return;
  }
  // A piece larger than the buffer goes out as it is, uncopied.
  if (write_fully(bytes) < bytes.size()) {
    lose(starts_.back().line);
    throw Error(std::string(k_write_failed));
  }
}

void Output::begin_record(unsigned long line) {
  if (starts_.back().offset == buffer_.size()) {
    starts_.back().line = line;
  } else {
    starts_.push_back({line, buffer_.size()});
  }
}

bool Output::flush() {
  if (lost_) return false;
  if (!buffer_.empty()) {
    const std::size_t done = write_fully(buffer_);
    if (done < buffer_.size()) {
      // The first record whose output ends past what was written.
      for (std::size_t i = 0; i < starts_.size(); ++i) {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1].offset : buffer_.size();
        if (end > done) {
          lose(starts_[i].line);
          break;
        }
      }
      return false;
    }
    buffer_.clear();
  }
  const unsigned long line = starts_.back().line;
  starts_.clear();
  starts_.push_back({line, 0});
  return true;
}

std::size_t Output::write_fully(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever shares it: wait until it
      // takes more, as a blocking write would.
      pollfd ready{fd_, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    error_ = n < 0 ? errno : 0;
    break;
  }
  return done;
}

void Output::lose(unsigned long line) {
  lost_ = true;
  lost_line_ = line;
  buffer_.clear();
  buffer_.shrink_to_fit();
  starts_.clear();
  starts_.push_back({line, 0});
}

void Output::report_lost() {
  if (lost_reported_) return;
  lost_reported_ = true;
  std::string message;
  if (lost_line_ != 0) message = "line " + std::to_string(lost_line_) + ": ";
  message += k_write_failed;
  if (error_ != 0) {
    message += ": ";
    message += std::strerror(error_);
  }
  report(message);
}

void Output::diagnostic(std::string_view text) {
  flush();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void Output::report(std::string_view message) {
  std::string line = "tildefmt: ";
  line.append(message);
  line.push_back('\n');
  diagnostic(line);
}

}  // namespace tildefmt::cli
