#pragma once

// Appends to a string through a small buffer while the string is Latin-1:
// an append is a bounds check and a copy, and the string takes the bytes a
// buffer at a time. The first wide character moves the rest of the output
// to the string's own appends. The writer calls finish() when it is done;
// output dropped by an exception is never flushed. The string is never let
// grow past a limit: the append that would cross it throws instead.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "render/padding.hpp"
#include "runtime/object.hpp"
#include "runtime/small_copy.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

// The appends of the hot path are forced inline: a call per piece would
// cost more than the piece.
class OutputSink {
 public:
  OutputSink(detail::String& out, std::uint64_t limit) : out_(out), limit_(limit), narrow_(!out.is_wide) {}
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // Hands the buffered bytes to the string.
  void finish() {
    auto n = static_cast<std::size_t>(cursor_ - buffer_);
    if (n == 0) return;
    cursor_ = buffer_;
    // Bytes that fit go straight in; growing is the string's to decide.
    std::string& to = out_.narrow;
    if (!out_.is_wide && to.capacity() - to.size() >= n) {
      if (to.size() + n > limit_) too_long();
      to.append(buffer_, n);
    } else {
      room(n);
      out_.append_latin1(std::string_view(buffer_, n));
    }
  }

  // Room for `n` (at most k_room) more bytes at the cursor; null once the
  // output is wide.
  static constexpr std::size_t k_room = 512;
  [[gnu::always_inline]] char* reserve(std::size_t n) {
    if (!narrow_) return nullptr;
    if (static_cast<std::size_t>(buffer_ + k_room - cursor_) < n) finish();
    // The cursor is always in the buffer: saying so spares each caller its
    // null test on the narrow path.
    if (cursor_ == nullptr) __builtin_unreachable();
    return cursor_;
  }
  void commit(char* to) noexcept { cursor_ = to; }

  [[gnu::always_inline]] void bytes(std::string_view b) {
    if (b.size() <= k_room) {
      if (char* at = reserve(b.size())) {
        copy_small(at, b.data(), b.size());
        cursor_ += b.size();
        return;
      }
    }
    finish();  // a long piece, or a wide string: the buffered bytes go first
    room(b.size());
    out_.append_latin1(b);
  }

  // `n` (at most 16) bytes from a 16-byte array: one fixed-size move.
  [[gnu::always_inline]] void short_bytes(const char (&b)[16], std::size_t n) {
    if (char* at = reserve(16)) {
      std::memcpy(at, b, 16);
      cursor_ += n;
      return;
    }
    bytes(std::string_view(b, n));
  }

  // A whole string nobody else holds (freshly rendered): taken over as the
  // output when nothing is written yet, instead of copied.
  void fresh_text(detail::String& t) {
    if (narrow_ && cursor_ == buffer_ && out_.narrow.empty() && !t.is_wide) {
      room(t.size());
      out_.narrow.swap(t.narrow);
      return;
    }
    text(t, 0, t.size());
  }

  [[gnu::always_inline]] void text(const detail::String& t, std::size_t from, std::size_t count) {
    if (!t.is_wide) {
      bytes(std::string_view(t.narrow.data() + from, count));
      return;
    }
    go_wide();
    room(count);
    out_.append(t, from, count);
  }

  [[gnu::always_inline]] void repeated(char32_t c, std::size_t count) {
    if (c <= 0xFF && count <= k_room) {
      // A short run is one 8-byte store (the compiler would otherwise turn
      // a byte loop into a call to memset).
      if (char* at = reserve(count < 8 ? 8 : count)) {
        if (count <= 8) {
          const std::uint64_t eight = 0x0101010101010101ULL * static_cast<std::uint8_t>(c);
          std::memcpy(at, &eight, 8);
        } else {
          std::memset(at, static_cast<int>(c), count);
        }
        cursor_ += count;
        return;
      }
    }
    if (c > 0xFF) {
      go_wide();
    } else {
      finish();  // a long run: the buffered bytes go first
    }
    room(count);
    out_.append_repeated(c, count);
  }

  // `text` fitted as `plan` says (what write_padded writes).
  void padded(std::string_view text, const PadPlan& plan) {
    lay_out_padded(
        text.size(), plan, [&](char32_t c, std::size_t n) { repeated(c, n); },
        [&](std::size_t from, std::size_t count) { bytes(text.substr(from, count)); });
  }

  void padded(const detail::String& text, const PadPlan& plan) {
    if (!text.is_wide) {
      padded(std::string_view(text.narrow), plan);
      return;
    }
    go_wide();
    room(padded_length(text.size(), plan));
    write_padded(out_, text, plan);
  }

 private:
  detail::String& out_;
  std::uint64_t limit_;
  bool narrow_;

  void room(std::size_t n) const {
    if (out_.size() + n > limit_) too_long();
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void too_long() { throw Error("output too long"); }
  char buffer_[k_room];
  char* cursor_ = buffer_;

  // Before a piece that may widen the string: from then on every piece goes
  // to the string.
  void go_wide() {
    finish();
    narrow_ = false;
  }
};

}  // namespace tildefmt
