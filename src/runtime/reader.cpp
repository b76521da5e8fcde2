#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/limits.hpp"
#include "runtime/number.hpp"
#include "runtime/object.hpp"
#include "runtime/utf8.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {

namespace {

// Stands for "past the last character" so lookahead needs no bounds checks.
constexpr char32_t k_end = 0xFFFFFFFF;

bool is_whitespace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_delimiter(char32_t c) {
  return c == k_end || is_whitespace(c) || c == '(' || c == ')' || c == '"' || c == ';' || c == '|';
}

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

std::string hex4(char32_t c) {
  std::string digits;
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
    digits += "0123456789ABCDEF"[(c >> shift) & 0xF];
  return digits;
}

bool is_scalar(std::uint64_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

struct CharName {
  std::u32string_view name;
  char32_t code;
};

// The standard names first, then the older names many programs still use.
constexpr CharName k_char_names[] = {
    {U"alarm", 7},    {U"backspace", 8}, {U"delete", 127}, {U"escape", 27},  {U"newline", 10},
    {U"null", 0},     {U"return", 13},   {U"space", 32},   {U"tab", 9},      {U"nul", 0},
    {U"altmode", 27}, {U"linefeed", 10}, {U"page", 12},    {U"rubout", 127},
};

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) utf8_append(out, c);
  return out;
}

enum class FrameKind : std::uint8_t { list, vector, abbreviation, datum_comment, label };

// One open construct. A list (or a vector, collected as a list until its
// closing parenthesis) keeps its first and last pair so appending is
// constant time; an abbreviation keeps its symbol in `head`; a label frame
// keeps its number in `label`. A list frame may stand for several empty
// lists opened one right after another ("((((" of deeply nested data), so
// such a run costs one frame, not one per level.
struct Frame {
  FrameKind kind = FrameKind::list;
  std::size_t repeat = 1;  // lists opened at start, start + 1, ...; the last is innermost
  bool dotted = false;     // a dot was read; the next datum is the tail
  bool tail_read = false;  // the tail after the dot is in place
  std::size_t start = 0;   // where the construct opened, for errors
  std::uint64_t label = 0;
  Value head = Value::null();
  Value tail;
};

// A label whose datum is still being read stands for itself through a
// placeholder object. Placeholders are swapped for their data in one walk
// over the finished result, so that reading stays linear however the
// labels nest.
struct Label {
  Value value;
  Value placeholder;
  bool done = false;
};

class Reader {
 public:
  explicit Reader(std::string_view utf8) {
    text_.reserve(utf8.size());
    try {
      utf8_decode(utf8, [this](char32_t c) { text_.push_back(c); });
    } catch (const Error&) {
      // Everything before the bad sequence decoded, so it starts right
      // after the last character kept.
      fail("invalid UTF-8", text_.size());
    }
  }

  // Breaks the cycles of the labelled data read so far, so that a failed
  // read frees everything it built.
  void dismantle() {
    std::vector<detail::Object*> roots;
    for (auto& [n, label] : labels_) {
      if (label.value.is_pair() || label.value.is_vector()) roots.push_back(label.value.object());
    }
    // Collected first, emptied after: emptying frees objects still listed.
    std::unordered_set<detail::Object*> seen;
    collect_containers(std::move(roots), seen, nullptr);
    empty_containers(seen);
  }

  // Adds to `seen` every pair and vector reachable from `roots`, not
  // entering those in `skip`.
  static void collect_containers(std::vector<detail::Object*> todo, std::unordered_set<detail::Object*>& seen,
                                 const std::unordered_set<detail::Object*>* skip) {
    while (!todo.empty()) {
      detail::Object* o = todo.back();
      todo.pop_back();
      if ((skip != nullptr && skip->count(o) != 0) || !seen.insert(o).second) continue;
      auto note = [&](const Value& v) {
        if (v.is_pair() || v.is_vector()) todo.push_back(v.object());
      };
      if (o->kind == detail::ObjectKind::pair) {
        note(static_cast<detail::Pair*>(o)->car);
        note(static_cast<detail::Pair*>(o)->cdr);
      } else {
        for (const Value& item : static_cast<detail::Vector*>(o)->items) note(item);
      }
    }
  }

  // Empties every listed pair and vector, which breaks the cycles among
  // them. They are held while they are emptied, since emptying one may free
  // another still listed.
  static void empty_containers(const std::unordered_set<detail::Object*>& objects) {
    std::vector<Value> keep;
    keep.reserve(objects.size());
    for (detail::Object* o : objects) keep.push_back(Value::share(o));
    for (Value& v : keep) {
      if (v.is_pair()) {
        detail::as<detail::Pair>(v)->car = Value::null();
        detail::as<detail::Pair>(v)->cdr = Value::null();
      } else {
        detail::as<detail::Vector>(v)->items.clear();
      }
    }
  }

  // Breaks the cycles of commented-out data that the result does not hold,
  // so that they are freed.
  void release_discarded(const Value& result) {
    if (discarded_.empty()) return;
    std::unordered_set<detail::Object*> kept;
    if (result.is_pair() || result.is_vector()) collect_containers({result.object()}, kept, nullptr);
    std::vector<detail::Object*> roots;
    for (const Value& d : discarded_) roots.push_back(d.object());
    std::unordered_set<detail::Object*> dropped;
    collect_containers(std::move(roots), dropped, &kept);
    empty_containers(dropped);
    discarded_.clear();
  }

  Value read_datum() {
    Value result;
    bool have_result = false;
    for (;;) {
      skip_atmosphere();
      std::size_t start = pos_;
      char32_t c = peek();
      if (c == k_end) {
        if (!stack_.empty()) fail_unterminated(stack_.back());
        if (!have_result) fail("no datum", pos_);
        return result;
      }
      bool datum_comment = c == '#' && peek(1) == ';';
      if (have_result && stack_.empty() && !datum_comment && c != ')') fail("more than one datum", start);
      if (c != ')' && !datum_comment && !stack_.empty() && stack_.back().tail_read) {
        fail("more than one datum after a dot", start);
      }
      Value v;
      if (!read_item(v)) continue;
      if (deliver(std::move(v), result)) have_result = true;
    }
  }

 private:
  char32_t peek(std::size_t ahead = 0) const {
    std::size_t i = pos_ + ahead;
    return i < text_.size() ? text_[i] : k_end;
  }

  [[noreturn]] void fail(std::string_view what, std::size_t at) const {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw Error("read: " + std::string(what) + " at line " + std::to_string(line) + ", column " +
                std::to_string(column));
  }

  [[noreturn]] void fail_unterminated(const Frame& f) const {
    switch (f.kind) {
      case FrameKind::list: fail("unterminated list", f.start + f.repeat - 1);
      case FrameKind::vector: fail("unterminated vector", f.start);
      case FrameKind::abbreviation: fail("missing datum after " + string_utf8(f.head), f.start);
      case FrameKind::datum_comment: fail("missing datum after #;", f.start);
      case FrameKind::label: fail("missing datum after #" + std::to_string(f.label) + "=", f.start);
    }
    fail("unterminated datum", f.start);
  }

  void skip_atmosphere() {
    for (;;) {
      char32_t c = peek();
      if (is_whitespace(c)) {
        ++pos_;
      } else if (c == ';') {
        while (peek() != k_end && peek() != '\n') ++pos_;
      } else if (c == '#' && peek(1) == '|') {
        skip_block_comment();
      } else {
        return;
      }
    }
  }

  void skip_block_comment() {
    std::size_t start = pos_;
    pos_ += 2;
    std::size_t depth = 1;
    while (depth > 0) {
      char32_t c = peek();
      if (c == k_end) fail("unterminated block comment", start);
      if (c == '|' && peek(1) == '#') {
        --depth;
        pos_ += 2;
      } else if (c == '#' && peek(1) == '|') {
        ++depth;
        pos_ += 2;
      } else {
        ++pos_;
      }
    }
  }

  void push(FrameKind kind, std::size_t start) {
    if (depth_ >= limits::k_max_read_depth) {
      fail("datum nested deeper than " + std::to_string(limits::k_max_read_depth) + " levels", start);
    }
    ++depth_;
    if (kind == FrameKind::list && !stack_.empty()) {
      Frame& top = stack_.back();
      if (top.kind == FrameKind::list && top.head.is_null() && !top.dotted &&
          top.start + top.repeat == start) {
        ++top.repeat;
        return;
      }
    }
    Frame& f = stack_.emplace_back();
    f.kind = kind;
    f.start = start;
  }

  void pop() {
    stack_.pop_back();
    --depth_;
  }

  // Gives the innermost list of a run of empty lists a frame of its own,
  // before it takes an element.
  void split_top() {
    Frame& top = stack_.back();
    if (top.repeat == 1) return;
    --top.repeat;
    std::size_t start = top.start + top.repeat;
    Frame& f = stack_.emplace_back();
    f.kind = FrameKind::list;
    f.start = start;
  }

  // Reads the item at the current position. Answers true with a complete
  // datum in `out`, false when the item only opened or marked a construct.
  bool read_item(Value& out) {
    std::size_t start = pos_;
    char32_t c = peek();
    switch (c) {
      case '(':
        ++pos_;
        push(FrameKind::list, start);
        return false;
      case ')': out = close(start); return true;
      case '"': out = read_string(); return true;
      case '|': out = read_bar_symbol(); return true;
      case '\'': return abbreviation("quote", 1);
      case '`': return abbreviation("quasiquote", 1);
      case ',':
        if (peek(1) == '@') return abbreviation("unquote-splicing", 2);
        return abbreviation("unquote", 1);
      case '#': return read_hash(out);
      default: break;
    }
    if (c == '.' && is_delimiter(peek(1))) {
      if (stack_.empty() || stack_.back().kind != FrameKind::list || stack_.back().head.is_null() ||
          stack_.back().dotted) {
        fail("unexpected dot", start);
      }
      stack_.back().dotted = true;
      ++pos_;
      return false;
    }
    out = read_atom();
    return true;
  }

  bool abbreviation(std::string_view name, std::size_t length) {
    push(FrameKind::abbreviation, pos_);
    stack_.back().head = symbol(name);
    pos_ += length;
    return false;
  }

  Value close(std::size_t at) {
    if (stack_.empty()) fail("unexpected )", at);
    Frame& f = stack_.back();
    if (f.kind != FrameKind::list && f.kind != FrameKind::vector) fail("unexpected )", at);
    if (f.dotted && !f.tail_read) fail("missing datum after a dot", at);
    ++pos_;
    if (f.repeat > 1) {
      --f.repeat;
      --depth_;
      return Value::null();
    }
    Value v;
    if (f.kind == FrameKind::list) {
      v = std::move(f.head);
    } else {
      std::vector<Value> items;
      for (Value p = std::move(f.head); p.is_pair(); p = detail::as<detail::Pair>(p)->cdr) {
        items.push_back(std::move(detail::as<detail::Pair>(p)->car));
      }
      v = detail::make_object<detail::Vector>(std::move(items));
    }
    pop();
    return v;
  }

  // Hands a complete datum to the innermost open construct, completing
  // abbreviations and labels on the way out. Answers true when the datum
  // is the whole result.
  bool deliver(Value v, Value& result) {
    for (;;) {
      if (stack_.empty()) {
        result = std::move(v);
        return true;
      }
      if (stack_.back().kind == FrameKind::list) split_top();
      Frame& f = stack_.back();
      switch (f.kind) {
        case FrameKind::list:
        case FrameKind::vector:
          if (f.dotted) {
            detail::as<detail::Pair>(f.tail)->cdr = std::move(v);
            f.tail_read = true;
          } else {
            Value cell = cons(std::move(v), Value::null());
            if (f.head.is_null()) {
              f.head = cell;
            } else {
              detail::as<detail::Pair>(f.tail)->cdr = cell;
            }
            f.tail = std::move(cell);
          }
          return false;
        case FrameKind::abbreviation:
          v = cons(std::move(f.head), cons(std::move(v), Value::null()));
          pop();
          break;
        case FrameKind::datum_comment:
          // A commented-out datum may hold a cycle made with labels; it is
          // taken apart at the end, where it is known what the result keeps.
          if (!labels_.empty() && (v.is_pair() || v.is_vector())) discarded_.push_back(std::move(v));
          pop();
          return false;
        case FrameKind::label:
          complete_label(f, v);
          pop();
          break;
      }
    }
  }

  void complete_label(const Frame& f, const Value& v) {
    Label& label = labels_[f.label];
    if (eq(v, label.placeholder)) fail("datum label #" + std::to_string(f.label) + "= has no datum", f.start);
    label.value = v;
    label.done = true;
  }

 public:
  // Swaps every placeholder reachable from `result` for its label's datum,
  // in one walk: each container is visited once, so the cost is linear in
  // the data however many labels it holds. Until this walk the data has no
  // cycles (a reference to an unfinished label is a placeholder string).
  void patch_placeholders(Value& result) {
    if (!placeholders_used_) return;
    std::unordered_map<const detail::Object*, const Label*> owner;
    for (const auto& [n, label] : labels_) owner.emplace(label.placeholder.object(), &label);
    // A label's datum may itself be a reference to an enclosing label
    // (#1=#0#), never a chain back to itself, so this ends.
    auto resolve = [&owner](const Value& v) {
      const Value* target = &v;
      for (auto it = owner.find(target->object()); it != owner.end(); it = owner.find(target->object())) {
        target = &it->second->value;
        if (!target->is_heap()) break;
      }
      return *target;
    };
    auto is_placeholder = [&owner](const Value& v) { return v.is_string() && owner.contains(v.object()); };
    if (is_placeholder(result)) result = resolve(result);
    if (!result.is_pair() && !result.is_vector()) return;
    std::vector<detail::Object*> todo{result.object()};
    std::unordered_set<const detail::Object*> seen{result.object()};
    // A label's datum may be reachable only through a placeholder (a label
    // made inside a datum comment), so the walk goes on into each datum it
    // patches in.
    auto visit = [&](Value& slot) {
      if (is_placeholder(slot)) slot = resolve(slot);
      if ((slot.is_pair() || slot.is_vector()) && seen.insert(slot.object()).second) {
        todo.push_back(slot.object());
      }
    };
    while (!todo.empty()) {
      detail::Object* o = todo.back();
      todo.pop_back();
      if (o->kind == detail::ObjectKind::pair) {
        auto* p = static_cast<detail::Pair*>(o);
        visit(p->car);
        visit(p->cdr);
      } else {
        for (Value& item : static_cast<detail::Vector*>(o)->items) visit(item);
      }
    }
  }

 private:
  // The run of characters from the current position to the next delimiter.
  std::u32string_view token() {
    std::size_t from = pos_;
    while (!is_delimiter(peek())) ++pos_;
    return std::u32string_view(text_).substr(from, pos_ - from);
  }

  bool read_hash(Value& out) {
    std::size_t start = pos_;
    char32_t c = peek(1);
    if (c == '(') {
      pos_ += 2;
      push(FrameKind::vector, start);
      return false;
    }
    if (c == ';') {
      pos_ += 2;
      push(FrameKind::datum_comment, start);
      return false;
    }
    if (c == '\\') {
      out = read_character();
      return true;
    }
    if (c >= '0' && c <= '9') return read_label(out);
    std::u32string_view t = token();
    if (t == U"#t" || t == U"#true") {
      out = Value::boolean(true);
      return true;
    }
    if (t == U"#f" || t == U"#false") {
      out = Value::boolean(false);
      return true;
    }
    if (t.size() >= 2 && std::u32string_view(U"xXbBoOdDeEiI").find(t[1]) != std::u32string_view::npos) {
      out = parse_number(to_utf8(t), start);
      if (out.is_false()) fail("bad number " + to_utf8(t), start);
      return true;
    }
    fail("unknown syntax " + (t.empty() ? std::string("#") : to_utf8(t)), start);
  }

  bool read_label(Value& out) {
    std::size_t start = pos_;
    ++pos_;
    std::uint64_t n = 0;
    while (peek() >= '0' && peek() <= '9') {
      if (n > (UINT64_MAX - 9) / 10) fail("datum label too large", start);
      n = n * 10 + (peek() - '0');
      ++pos_;
    }
    std::string name = "#" + std::to_string(n);
    if (peek() == '=') {
      ++pos_;
      auto [it, inserted] = labels_.try_emplace(n);
      if (!inserted) fail("datum label " + name + "= defined twice", start);
      it->second.placeholder = detail::new_string();
      push(FrameKind::label, start);
      stack_.back().label = n;
      return false;
    }
    if (peek() == '#') {
      ++pos_;
      auto it = labels_.find(n);
      if (it == labels_.end()) fail("undefined datum label " + name + "#", start);
      if (it->second.done) {
        out = it->second.value;
      } else {
        placeholders_used_ = true;
        out = it->second.placeholder;
      }
      return true;
    }
    fail("unknown syntax " + name, start);
  }

  Value read_character() {
    std::size_t start = pos_;
    pos_ += 2;
    if (peek() == k_end) fail("missing character after #\\", start);
    // The first character is taken even when it is a delimiter: #\( #\space.
    std::size_t from = pos_;
    ++pos_;
    while (!is_delimiter(peek())) ++pos_;
    std::u32string_view name = std::u32string_view(text_).substr(from, pos_ - from);
    if (name.size() == 1) return Value::character(name[0]);
    if (name[0] == 'x' || name[0] == 'X') {
      std::uint64_t code = 0;
      bool hex = name.size() <= 9;
      for (std::size_t i = 1; hex && i < name.size(); ++i) {
        int d = hex_digit(name[i]);
        hex = d >= 0;
        code = code * 16 + static_cast<std::uint64_t>(d);
      }
      if (hex) {
        if (!is_scalar(code)) fail("character code out of range #\\" + to_utf8(name), start);
        return Value::character(static_cast<char32_t>(code));
      }
    }
    for (const CharName& n : k_char_names) {
      if (n.name == name) return Value::character(n.code);
    }
    fail("unknown character name #\\" + to_utf8(name), start);
  }

  // After a backslash inside a string or a |symbol|: appends what the
  // escape stands for.
  void read_escape(detail::String& out, bool in_string) {
    std::size_t at = pos_ - 1;
    char32_t c = peek();
    ++pos_;
    switch (c) {
      case 'a': out.push_back(7); return;
      case 'b': out.push_back(8); return;
      case 't': out.push_back(9); return;
      case 'n': out.push_back(10); return;
      case 'r': out.push_back(13); return;
      case '"': out.push_back('"'); return;
      case '\\': out.push_back('\\'); return;
      case '|': out.push_back('|'); return;
      case 'x':
      case 'X': {
        std::uint64_t code = 0;
        std::size_t digits = 0;
        for (int d; (d = hex_digit(peek())) >= 0; ++pos_, ++digits) {
          // Saturate: any code past the last scalar value is refused below.
          if (code <= 0x10FFFF) code = code * 16 + static_cast<std::uint64_t>(d);
        }
        if (digits == 0 || peek() != ';') fail("bad \\x escape", at);
        if (!is_scalar(code)) fail("character code out of range in \\x escape", at);
        ++pos_;
        out.push_back(static_cast<char32_t>(code));
        return;
      }
      default: break;
    }
    if (in_string && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      // Line continuation: blanks, one line ending, blanks; all dropped.
      --pos_;
      while (peek() == ' ' || peek() == '\t') ++pos_;
      if (peek() == '\r') ++pos_;
      if (peek() == '\n') {
        ++pos_;
      } else if (text_[pos_ - 1] != '\r') {
        fail("bad line continuation", at);
      }
      while (peek() == ' ' || peek() == '\t') ++pos_;
      return;
    }
    if (c > ' ' && c != 0x7F) fail("unknown escape \\" + to_utf8(std::u32string(1, c)), at);
    fail("unknown escape \\ before U+" + hex4(c), at);
  }

  Value read_delimited(char32_t quote, bool in_string, std::string_view unterminated) {
    std::size_t start = pos_;
    ++pos_;
    Value s = detail::new_string();
    auto* str = detail::as<detail::String>(s);
    for (;;) {
      char32_t c = peek();
      if (c == k_end) fail(unterminated, start);
      ++pos_;
      if (c == quote) return s;
      if (c == '\\') {
        if (peek() == k_end) fail(unterminated, start);
        read_escape(*str, in_string);
      } else {
        str->push_back(c);
      }
    }
  }

  Value read_string() { return read_delimited('"', true, "unterminated string"); }

  Value read_bar_symbol() {
    Value text = read_delimited('|', false, "unterminated |symbol|");
    return symbol(detail::as<detail::String>(text)->to_utf8());
  }

  // The number a token denotes, or #f; a number too large to build is an
  // error at the token.
  Value parse_number(const std::string& text, std::size_t start) const {
    try {
      return string_to_number(text);
    } catch (const Error& e) {
      fail(e.what(), start);
    }
  }

  Value read_atom() {
    std::u32string_view t = token();
    std::string text = to_utf8(t);
    char32_t c = t[0];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      Value n = parse_number(text, pos_ - t.size());
      if (!n.is_false()) return n;
    }
    return symbol(text);
  }

  std::u32string text_;
  std::size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::size_t depth_ = 0;  // open constructs, counting each list of a run
  std::unordered_map<std::uint64_t, Label> labels_;
  std::vector<Value> discarded_;  // commented-out data that may hold cycles
  bool placeholders_used_ = false;
};

}  // namespace

Value read(std::string_view text) {
  Reader reader(text);
  try {
    Value result = reader.read_datum();
    reader.patch_placeholders(result);
    reader.release_discarded(result);
    return result;
  } catch (const Error&) {
    reader.dismantle();
    throw;
  }
}

}  // namespace tildefmt
