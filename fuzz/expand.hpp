#pragma once

// Expands the repetitions in an input of a big-input harness, so a short
// input, which the fuzzer can mutate quickly and a corpus file can keep,
// stands for a long one:
//
//   «N:body»   body N times (N has one to nine digits)
//   «-N:body»  the same, with the index counting down from N-1
//   ¤          inside a body: the index of the innermost repetition
//   ¶          a newline, where the harness gives a raw newline another
//              meaning (the end of the control string)
//
// `«16000:#¤=(»«-16000: #¤#»«16000:)»` is 16,000 nested datum labels, and
// `«100000000:7»` a number of 10^8 digits. Any other byte, a `«` that does
// not start a well-formed repetition included, is copied as it is.
//
//   std::optional<std::string> text = tildefmt::fuzz::expand("«3:ab»", 1 << 20);  // "ababab"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tildefmt::fuzz {

namespace expansion {

inline constexpr std::string_view k_open = "\xC2\xAB";     // «
inline constexpr std::string_view k_close = "\xC2\xBB";    // »
inline constexpr std::string_view k_index = "\xC2\xA4";    // ¤
inline constexpr std::string_view k_newline = "\xC2\xB6";  // ¶
// Repetitions nest at most this deep; a deeper `«` is text. Eight levels
// already describe more text than any limit lets through.
inline constexpr int k_max_depth = 8;

struct Node {
  enum class Kind { text, index, repeat } kind = Kind::text;
  std::string text;
  std::uint32_t count = 0;
  bool down = false;
  bool uses_index = false;  // the body holds a `¤` of its own
  std::vector<Node> body;
};

class Parser {
 public:
  explicit Parser(std::string_view in) : in_(in) {}

  std::vector<Node> parse() { return sequence(0, false); }

 private:
  bool at(std::string_view token) const { return in_.substr(pos_).starts_with(token); }

  static void add_text(std::vector<Node>& out, std::string_view text) {
    if (out.empty() || out.back().kind != Node::Kind::text) out.emplace_back();
    out.back().text += text;
  }

  std::vector<Node> sequence(int depth, bool inside) {
    std::vector<Node> out;
    while (pos_ < in_.size()) {
      if (inside && at(k_close)) return out;
      if (at(k_open) && depth < k_max_depth) {
        if (std::optional<Node> r = repeat(depth)) {
          out.push_back(std::move(*r));
          continue;
        }
      }
      if (at(k_newline)) {
        pos_ += k_newline.size();
        add_text(out, "\n");
        continue;
      }
      if (inside && at(k_index)) {
        pos_ += k_index.size();
        out.emplace_back().kind = Node::Kind::index;
        continue;
      }
      add_text(out, in_.substr(pos_, 1));
      ++pos_;
    }
    return out;
  }

  // A repetition at pos_, or nothing (pos_ unchanged) when it is malformed.
  std::optional<Node> repeat(int depth) {
    std::size_t start = pos_;
    pos_ += k_open.size();
    Node r;
    r.kind = Node::Kind::repeat;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      r.down = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9' && digits < 9) {
      r.count = r.count * 10 + static_cast<std::uint32_t>(in_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    if (digits == 0 || pos_ >= in_.size() || in_[pos_] != ':') {
      pos_ = start;
      return std::nullopt;
    }
    ++pos_;
    r.body = sequence(depth + 1, true);
    if (!at(k_close)) {
      pos_ = start;
      return std::nullopt;
    }
    pos_ += k_close.size();
    for (const Node& n : r.body) r.uses_index = r.uses_index || n.kind == Node::Kind::index;
    return r;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
};

class Writer {
 public:
  explicit Writer(std::size_t limit) : limit_(limit) {}

  // False when the text would pass the limit.
  bool write(const std::vector<Node>& nodes) {
    for (const Node& n : nodes) {
      switch (n.kind) {
        case Node::Kind::text:
          if (!append(n.text)) return false;
          break;
        case Node::Kind::index:
          if (!append(indices_.empty() ? std::string(k_index) : std::to_string(indices_.back())))
            return false;
          break;
        case Node::Kind::repeat:
          if (!repeat(n)) return false;
          break;
      }
    }
    return true;
  }

  std::string take() { return std::move(out_); }

 private:
  bool append(std::string_view text) {
    if (text.size() > limit_ - out_.size()) return false;
    out_ += text;
    return true;
  }

  bool repeat(const Node& r) {
    if (!r.uses_index) {
      // The body is the same every time: write it once and copy it.
      std::size_t start = out_.size();
      indices_.push_back(0);
      bool ok = r.count == 0 || write(r.body);
      indices_.pop_back();
      if (!ok) return false;
      std::size_t once = out_.size() - start;
      if (r.count == 0) return true;
      if (once != 0 && r.count - 1 > (limit_ - out_.size()) / once) return false;
      out_.reserve(out_.size() + once * (r.count - 1));
      for (std::uint32_t i = 1; i < r.count; ++i) out_.append(out_, start, once);
      return true;
    }
    for (std::uint32_t i = 0; i < r.count; ++i) {
      indices_.push_back(r.down ? r.count - 1 - i : i);
      bool ok = write(r.body);
      indices_.pop_back();
      if (!ok) return false;
    }
    return true;
  }

  std::size_t limit_;
  std::string out_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace expansion

/// The input with its repetitions expanded, or nothing when the text would
/// be longer than `limit` bytes.
inline std::optional<std::string> expand(std::string_view input, std::size_t limit) {
  expansion::Writer writer(limit);
  if (!writer.write(expansion::Parser(input).parse())) return std::nullopt;
  return writer.take();
}

}  // namespace tildefmt::fuzz
