#include "cli/line_reader.hpp"

#include <algorithm>
#include <exception>
#include <string>

namespace tildefmt::cli {

LineReader::Status LineReader::next(std::string& line) {
  line.clear();
  return append_next(line);
}

LineReader::Status LineReader::append_next(std::string& text) {
  using Traits = std::streambuf::traits_type;
  const std::size_t start = text.size();
  bool any = false;
  bool too_long = false;
  try {
    for (;;) {
      const int c = in_.sbumpc();
      if (Traits::eq_int_type(c, Traits::eof())) break;
      any = true;
      if (c == '\n') {
        ++line_number_;
        if (too_long) return Status::too_long;
        if (text.size() > start && text.back() == '\r') text.pop_back();
        return Status::line;
      }
      if (too_long) continue;
      if (text.size() >= max_bytes_) {
        // Drop what was kept of this line, and the rest of it unread.
        text.resize(start);
        text.shrink_to_fit();
        too_long = true;
        continue;
      }
      // Grow as push_back would, but never past the limit.
      if (text.size() == text.capacity()) text.reserve(std::min(max_bytes_, 2 * text.capacity() + 64));
      text.push_back(static_cast<char>(c));
    }
  } catch (const std::exception&) {
    // The stream buffer reports a failing read by throwing (reading a
    // directory, an I/O error): the input ends here.
    failed_ = true;
    return Status::end;
  }
  if (!any) return Status::end;
  ++line_number_;
  if (too_long) return Status::too_long;
  if (text.size() > start && text.back() == '\r') text.pop_back();
  return Status::line;
}

}  // namespace tildefmt::cli
