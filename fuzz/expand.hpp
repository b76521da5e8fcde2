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
#include <unordered_map>
#include <utility>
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

// Matches every opening with its close in one pass, then builds the tree,
// so the work is linear in the input however many openings are never closed.
class Parser {
 public:
  explicit Parser(std::string_view in) : in_(in) { match(); }

  std::vector<Node> parse() { return sequence(0, in_.size(), false); }

 private:
  struct Opening {
    std::size_t body = 0;   // where the body starts
    std::size_t close = 0;  // where its close is
    std::uint32_t count = 0;
    bool down = false;
  };

  bool at(std::size_t pos, std::string_view token) const { return in_.substr(pos).starts_with(token); }

  // The head of a repetition at `pos` (the opening, its count and colon),
  // or nothing when there is none.
  std::optional<Opening> head(std::size_t pos) const {
    Opening o;
    pos += k_open.size();
    if (pos < in_.size() && in_[pos] == '-') {
      o.down = true;
      ++pos;
    }
    int digits = 0;
    while (pos < in_.size() && in_[pos] >= '0' && in_[pos] <= '9' && digits < 9) {
      o.count = o.count * 10 + static_cast<std::uint32_t>(in_[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || pos >= in_.size() || in_[pos] != ':') return std::nullopt;
    o.body = pos + 1;
    return o;
  }

  void match() {
    std::vector<std::pair<std::size_t, Opening>> open;
    for (std::size_t pos = 0; pos < in_.size();) {
      if (at(pos, k_open) && open.size() < static_cast<std::size_t>(k_max_depth)) {
        if (std::optional<Opening> o = head(pos)) {
          open.emplace_back(pos, *o);
          pos = o->body;
          continue;
        }
      }
      if (at(pos, k_close) && !open.empty()) {
        open.back().second.close = pos;
        openings_.insert(open.back());
        open.pop_back();
        pos += k_close.size();
        continue;
      }
      ++pos;
    }
  }

  static void add_text(std::vector<Node>& out, std::string_view text) {
    if (out.empty() || out.back().kind != Node::Kind::text) out.emplace_back();
    out.back().text += text;
  }

  std::vector<Node> sequence(std::size_t pos, std::size_t end, bool inside) {
    std::vector<Node> out;
    while (pos < end) {
      if (auto o = openings_.find(pos); o != openings_.end()) {
        Node& r = out.emplace_back();
        r.kind = Node::Kind::repeat;
        r.count = o->second.count;
        r.down = o->second.down;
        r.body = sequence(o->second.body, o->second.close, true);
        for (const Node& n : r.body) r.uses_index = r.uses_index || n.kind == Node::Kind::index;
        pos = o->second.close + k_close.size();
        continue;
      }
      if (at(pos, k_newline)) {
        pos += k_newline.size();
        add_text(out, "\n");
        continue;
      }
      if (inside && at(pos, k_index)) {
        pos += k_index.size();
        out.emplace_back().kind = Node::Kind::index;
        continue;
      }
      add_text(out, in_.substr(pos, 1));
      ++pos;
    }
    return out;
  }

  std::string_view in_;
  std::unordered_map<std::size_t, Opening> openings_;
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
      if (r.count == 0 || once == 0) return true;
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
