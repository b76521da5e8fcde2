#pragma once

// Appends to a string through a raw cursor while the string is Latin-1:
// the string is grown ahead (doubling) and cut to what was written at the
// end, so an append is a bounds check and a copy. The first wide character
// moves the rest of the output to the string's own appends.

#include <cstring>
#include <string_view>

#include "render/padding.hpp"
#include "runtime/object.hpp"

namespace tildefmt {

class OutputSink {
 public:
  explicit OutputSink(detail::String& out) : out_(out) {
    if (!out_.is_wide) {
      std::size_t length = out_.narrow.size();
      out_.narrow.resize(out_.narrow.capacity());
      cursor_ = out_.narrow.data() + length;
      end_ = out_.narrow.data() + out_.narrow.size();
      raw_ = true;
    }
  }
  ~OutputSink() { finish(); }
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // Cuts the string to what was written; later appends go through it.
  void finish() {
    if (!raw_) return;
    out_.narrow.resize(static_cast<std::size_t>(cursor_ - out_.narrow.data()));
    raw_ = false;
  }

  // Room for `n` more bytes at the cursor; null once the output is wide.
  char* reserve(std::size_t n) {
    if (!raw_) return nullptr;
    if (static_cast<std::size_t>(end_ - cursor_) < n) grow(n);
    return cursor_;
  }
  void commit(char* to) noexcept { cursor_ = to; }

  void bytes(std::string_view b) {
    if (char* at = reserve(b.size())) {
      std::memcpy(at, b.data(), b.size());
      cursor_ += b.size();
    } else {
      out_.append_latin1(b);
    }
  }

  void text(const detail::String& t, std::size_t from, std::size_t count) {
    if (!t.is_wide) {
      bytes(std::string_view(t.narrow.data() + from, count));
      return;
    }
    finish();
    out_.append(t, from, count);
  }

  void repeated(char32_t c, std::size_t count) {
    if (c <= 0xFF) {
      if (char* at = reserve(count)) {
        std::memset(at, static_cast<int>(c), count);
        cursor_ += count;
        return;
      }
    }
    finish();
    out_.append_repeated(c, count);
  }

  // `text` fitted as `plan` says (what write_padded writes).
  void padded(std::string_view text, const PadPlan& plan) {
    if (plan.cut) {
      if (plan.left) {
        bytes("<");
        bytes(text.substr(text.size() - plan.keep));
      } else {
        bytes(text.substr(0, plan.keep));
        bytes(">");
      }
      return;
    }
    if (plan.left) repeated(plan.padchar, plan.count);
    bytes(text);
    if (!plan.left) repeated(plan.padchar, plan.count);
  }

  void padded(const detail::String& text, const PadPlan& plan) {
    if (!text.is_wide) {
      padded(std::string_view(text.narrow), plan);
      return;
    }
    finish();
    write_padded(out_, text, plan);
  }

 private:
  detail::String& out_;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  bool raw_ = false;

  void grow(std::size_t n) {
    std::string& s = out_.narrow;
    auto length = static_cast<std::size_t>(cursor_ - s.data());
    std::size_t want = s.size() * 2;
    if (want < length + n) want = length + n;
    if (want < 32) want = 32;
    s.resize(want);
    cursor_ = s.data() + length;
    end_ = s.data() + s.size();
  }
};

}  // namespace tildefmt
