#pragma once

// A plan's output written as UTF-8 into a ByteBuffer: the output of the
// variadic calls, which hand UTF-8 to the caller.
// Pieces come as Latin-1 bytes or Scheme strings; whatever is not ASCII is
// encoded on the way. The output is never let grow past a limit of bytes
// (never fewer than the characters a Scheme string of it would hold): the
// piece that would cross it throws instead.
// The write position is kept here, not in the buffer: a byte stored
// through a char pointer may alias anything, so a position read through
// the buffer's reference would be loaded again after every store.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "render/padding.hpp"
#include "runtime/byte_buffer.hpp"
#include "runtime/object.hpp"
#include "runtime/small_copy.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

class Utf8Output {
 public:
  Utf8Output(ByteBuffer& out, std::uint64_t limit)
      : out_(out),
        start_(out.size()),
        limit_(limit),
        cursor_(out.room(0)),
        end_(cursor_ + (out.capacity() - out.size())) {}
  Utf8Output(const Utf8Output&) = delete;
  Utf8Output& operator=(const Utf8Output&) = delete;

  // The call is complete: the output must be within its limit. The buffer
  // holds what was written from here on.
  void finish() {
    out_.commit(cursor_);
    if (out_.size() - start_ > limit_) too_long();
  }

  // The characters written: what the output would be as a Scheme string.
  std::size_t characters() const noexcept { return written() - continuation_bytes_; }

  // Room for `n` Latin-1 bytes written in place.
  [[gnu::always_inline]] char* reserve(std::size_t n) { return room(n); }
  // The bytes up to `to` are written; they are ASCII (digits and a sign
  // or radix prefix are all that is written in place).
  [[gnu::always_inline]] void commit(char* to) noexcept { cursor_ = to; }

  [[gnu::always_inline]] void bytes(std::string_view b) {
    if (b.size() <= 64 ? ascii_short(b.data(), b.size()) : ascii(b.data(), b.size())) {
      char* at = room(b.size());
      copy_small(at, b.data(), b.size());
      cursor_ = at + b.size();
      return;
    }
    latin1_bytes(b);
  }

  // `n` (at most 16) bytes from a 16-byte array: one fixed-size move.
  [[gnu::always_inline]] void short_bytes(const char (&b)[16], std::size_t n) {
    std::uint64_t w[2];
    std::memcpy(w, b, 16);
    // The high bits of the first n bytes only.
    std::uint64_t keep0 = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    std::uint64_t keep1 = n >= 16 ? ~std::uint64_t{0} : n <= 8 ? 0 : (std::uint64_t{1} << (8 * (n - 8))) - 1;
    if ((((w[0] & keep0) | (w[1] & keep1)) & k_high_bits) == 0) {
      char* at = room(16);
      std::memcpy(at, b, 16);
      cursor_ = at + n;
      return;
    }
    latin1_bytes(std::string_view(b, n));
  }

  // The same for bytes known to be ASCII.
  [[gnu::always_inline]] void ascii_short_bytes(const char (&b)[16], std::size_t n) {
    char* at = room(16);
    std::memcpy(at, b, 16);
    cursor_ = at + n;
  }

  void fresh_text(detail::String& t) { text(t, 0, t.size()); }

  [[gnu::always_inline]] void text(const detail::String& t, std::size_t from, std::size_t count) {
    if (!t.is_wide) {
      bytes(std::string_view(t.narrow.data() + from, count));
      return;
    }
    for (std::size_t i = 0; i < count; ++i) character(t.wide[from + i]);
  }

  void repeated(char32_t c, std::size_t count) {
    if (c < 0x80) {
      char* at = room(count);
      if (count <= 8) {
        for (std::size_t i = 0; i < count; ++i) at[i] = static_cast<char>(c);
      } else {
        std::memset(at, static_cast<int>(c), count);
      }
      cursor_ = at + count;
      return;
    }
    for (std::size_t i = 0; i < count; ++i) character(c);
  }

  // `text` fitted as `plan` says (what write_padded writes).
  void padded(std::string_view text, const PadPlan& plan) {
    lay_out_padded(
        text.size(), plan, [&](char32_t c, std::size_t n) { repeated(c, n); },
        [&](std::size_t from, std::size_t count) { bytes(text.substr(from, count)); });
  }

  void padded(const detail::String& text, const PadPlan& plan) {
    lay_out_padded(
        text.size(), plan, [&](char32_t c, std::size_t n) { repeated(c, n); },
        [&](std::size_t from, std::size_t count) { this->text(text, from, count); });
  }

 private:
  static constexpr std::uint64_t k_high_bits = 0x8080808080808080ULL;

  // For the short pieces most are: no loop over words.
  [[gnu::always_inline]] static bool ascii_short(const char* p, std::size_t n) noexcept {
    if (n >= 8) return ascii(p, n);
    std::uint64_t high = 0;
    if (n >= 4) {
      std::uint32_t a;
      std::uint32_t b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      high = a | b;
    } else if (n != 0) {
      // The first, middle and last bytes are all of them up to three.
      high = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) |
             static_cast<unsigned char>(p[n - 1]);
    }
    return (high & k_high_bits) == 0;
  }

  static bool ascii(const char* p, std::size_t n) noexcept {
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      high |= w;
    }
    for (; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    return (high & k_high_bits) == 0;
  }

  // Latin-1 bytes of any length and content.
  void latin1_bytes(std::string_view b) {
    for (char c : b) character(static_cast<unsigned char>(c));
  }

  // One character, encoded.
  void character(char32_t c) {
    char* at = room(4);
    if (c < 0x80) {
      *at++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *at++ = static_cast<char>(0xC0 | (c >> 6));
      *at++ = static_cast<char>(0x80 | (c & 0x3F));
      continuation_bytes_ += 1;
    } else if (c < 0x10000) {
      *at++ = static_cast<char>(0xE0 | (c >> 12));
      *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *at++ = static_cast<char>(0x80 | (c & 0x3F));
      continuation_bytes_ += 2;
    } else {
      *at++ = static_cast<char>(0xF0 | (c >> 18));
      *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *at++ = static_cast<char>(0x80 | (c & 0x3F));
      continuation_bytes_ += 3;
    }
    cursor_ = at;
  }

  // Room for `n` more bytes; the output grows only while within its limit
  // (finish() checks what was written within the room it had).
  [[gnu::always_inline]] char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cursor_) < n) grow(n);
    return cursor_;
  }
  [[gnu::noinline]] void grow(std::size_t n) {
    if (written() + n > limit_) too_long();
    out_.commit(cursor_);
    cursor_ = out_.room(n);
    end_ = cursor_ + (out_.capacity() - out_.size());
  }
  std::size_t written() const noexcept { return static_cast<std::size_t>(cursor_ - out_.data()) - start_; }
  [[noreturn, gnu::cold, gnu::noinline]] static void too_long() { throw Error("output too long"); }

  ByteBuffer& out_;
  std::size_t start_;
  std::uint64_t limit_;
  char* cursor_;  // where the next byte goes
  char* end_;     // the end of the buffer's room
  std::size_t continuation_bytes_ = 0;
};

}  // namespace tildefmt
