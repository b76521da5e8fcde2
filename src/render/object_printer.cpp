// The object printer: `obj->string` and `format:char->string`.
//
// Lists, pairs and vectors are walked with an explicit stack of tasks, so a
// list nested a million levels deep costs heap, not C++ stack. The nodes
// that get a datum label are the ones `write` labels (find_datum_labels:
// where the cycles close, car before cdr): the first time such a node is
// rendered its text is kept, and every later meeting is written as a datum
// reference (`#0#`), with the label (`#0=`) put in front of the node's text
// when the walk is done. A list whose rest is such a node is broken there
// with a dot, as `write` does. The walk also keeps the compound values on
// the path from the root: without program code in the walk, meeting one of
// them again is the first sign of a cycle, and with it, a cycle that a
// custom predicate makes while the data is walked is cut there. Shared
// structure that forms no cycle is rendered in full each time it is met.

#include "render/object_printer.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/builtins.hpp"
#include "core/error.hpp"
#include "core/messages.hpp"
#include "core/output.hpp"
#include "runtime/datum_labels.hpp"
#include "runtime/limits.hpp"
#include "runtime/list_walk.hpp"
#include "runtime/number.hpp"
#include "runtime/port.hpp"
#include "runtime/stack_guard.hpp"
#include "runtime/utf8.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/port.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {

namespace {

using detail::String;

const String& str(const Value& v) { return *detail::as<String>(v); }

// The text a custom type gives `v`, or nothing when no predicate holds.
// `format:custom-types` belongs to the program and is read afresh on every
// step; it may be improper or circular, and a predicate may change it
// while it is walked, so the walk holds its own references and stops on a
// cycle.
std::optional<Value> custom_text(Module& m, const Value& v) {
  std::optional<Value> text;
  ListWalk walk = walk_list(m.global(Global::custom_types), [&](const Value& element) {
    Value entry = element;  // a predicate may replace the element in the list
    if (!entry.is_pair()) {
      throw Error("format:custom-types: element is not a pair: " + write_string(entry));
    }
    Value predicate = car(entry);
    if (!predicate.is_procedure()) {
      throw Error("format:custom-types: predicate is not a procedure: " + write_string(predicate));
    }
    if (!m.apply(predicate, {v}).is_true()) return false;
    Value second = cdr(entry);
    text = second.is_procedure() ? m.apply(second, {v}) : second;
    return true;
  });
  if (walk.end == ListEnd::circular) throw Error("format:custom-types: circular list");
  if (walk.end == ListEnd::improper) throw Error("format:custom-types: not a proper list");
  return text;
}

[[noreturn]] void custom_not_string(const Value& text) {
  throw Error("string-append: custom rendering is not a string: " + write_string(text));
}

// A custom text enclosed in double quotes (unescaped), for readproof.
Value quoted_custom(const Value& text) {
  if (!text.is_string()) custom_not_string(text);
  const String& t = str(text);
  Value result = detail::new_string(t.size() + 2);
  String& out = *detail::as<String>(result);
  out.push_back(U'"');
  out.append(t);
  out.push_back(U'"');
  return result;
}

Value call_char_to_string(Module& m, const Value& ch) {
  if (m.holds_builtin(Global::char_to_string)) return char_to_string(m, ch.char_value());
  return m.apply(m.global(Global::char_to_string), {ch});
}

void append_octal(String& out, std::uint32_t c) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + (c & 7U));
    c >>= 3;
  } while (c != 0);
  while (n > 0) out.push_back(static_cast<unsigned char>(digits[--n]));
}

// Counts a rendering in the Module's depth. A custom predicate or renderer
// may call `obj->string` again; one that does so without end is stopped
// with an error before it exhausts the C++ stack.
class RenderDepth {
 public:
  explicit RenderDepth(Module& m) : depth_(m.depth.render) {
    if (depth_ >= limits::k_max_render_depth) {
      throw Error("obj->string: custom types nest renderings more than " +
                  std::to_string(limits::k_max_render_depth) + " levels deep");
    }
    if (detail::stack_low()) throw Error(msg::renderings_too_deep_for_stack);
    ++depth_;
  }
  ~RenderDepth() { --depth_; }
  RenderDepth(const RenderDepth&) = delete;
  RenderDepth& operator=(const RenderDepth&) = delete;

 private:
  int& depth_;
};

class Printer {
 public:
  // `charged` says whether the walk's work is charged to the call (a
  // fixnum's digits are not).
  Printer(Module& m, bool readproof, bool charged)
      : m_(m),
        readproof_(readproof),
        result_(detail::new_string()),
        bounded_(rendered_text_allowance(m, 1, false) != SIZE_MAX),
        charged_(charged) {}

  // Renders `v` as the root, whose custom types have already been tried.
  // Shared parts that form no cycle are rendered again each time, so a
  // small datum can stand for any amount of text: its length is checked
  // at every step (an atom or a bracket) against what is left, the work of
  // walking the compound values included.
  //
  // Where the cycles close is found by a walk of its own, which data without
  // cycles, the usual case, need not pay for: the rendering starts without
  // it, and the first cycle met starts it again with the labels known. When
  // program code may run during the walk (custom types, a rebound
  // `format:char->string`) it must not run twice, so the labels are found
  // first.
  Value run(const Value& v, bool slashify) {
    labels_known_ = !m_.global(Global::custom_types).is_null() || !m_.holds_builtin(Global::char_to_string);
    if (labels_known_) closing_ = detail::find_datum_labels(v);
    for (;;) {
      render_builtin(v, slashify, k_unmeasured);
      check_length();
      while (!tasks_.empty() && !restart_) {
        step();
        check_length();
      }
      if (!restart_) break;
      start_again_with_labels(v);
    }
    sync();
    return finish();
  }

 private:
  enum class Kind : std::uint8_t { list, pair, vector };

  // A compound value being rendered: a list with its elements still to
  // come, a dotted pair in one of its three phases, or a vector whose
  // element list is being rendered. The stack of tasks is the path from
  // the root, so it is also where cycles are looked for.
  struct Task {
    Kind kind;
    std::uint8_t phase;
    bool labelled;
    Value node;         // the pair or vector
    std::size_t start;  // where the node's text starts, for its label
    Value cursor;       // list: the rest of the list
    std::size_t remaining;
  };

  // Ordinary data is shallow: the first levels of the path are scanned,
  // and only deeper levels pay for a hash index.
  static constexpr std::size_t k_scanned_levels = 32;

  // Besides its text, every pair or vector met costs its task and the look
  // along the path (more on a level that uses the hash index): text made of
  // little besides brackets costs two to three times its characters.
  static constexpr std::uint64_t k_node_work = 32;
  static constexpr std::uint64_t k_deep_node_work = 64;

  struct Reference {
    std::size_t offset;
    std::size_t target_start;
  };

  // A node that closes a cycle, once its text has begun. The value keeps
  // the object alive, so its address names it for the whole walk.
  struct Defined {
    Value node;
    std::size_t start;
    bool labelled;
  };

  // The length of a list not measured yet; SIZE_MAX is that of one known
  // to be improper.
  static constexpr std::size_t k_unmeasured = SIZE_MAX - 1;

  String& out() { return *detail::as<String>(result_); }

  // The work of the walk so far: its text and its compound values.
  std::uint64_t walk_work() { return limits::k_render_work * out().size() + node_work_ + given_up_work_; }

  // The text so far is given up (its work stays counted) and the walk
  // begins again from the root, with the nodes that close cycles known.
  void start_again_with_labels(const Value& root) {
    given_up_work_ += limits::k_render_work * out().size();
    result_ = detail::new_string();
    tasks_.clear();
    deep_path_.clear();
    labels_.clear();
    references_.clear();
    defined_.clear();
    closing_ = detail::find_datum_labels(root);
    labels_known_ = true;
    restart_ = false;
  }

  // Charges the walk's work so far to the call and sets the point up to
  // which the walk may go on without looking again; true when the call's
  // budget is past. It is done whenever that point is reached and around
  // program code (custom types, a rebound `format:char->string`), so a
  // nested rendering sees what this one has used, and this one sees theirs.
  bool sync() {
    std::uint64_t done = walk_work();
    std::uint64_t uncharged = done;
    if (charged_) {
      m_.charge_work(done - charged_work_);
      charged_work_ = done;
      uncharged = 0;
    }
    if (!bounded_) {
      stop_at_ = UINT64_MAX;
      return false;
    }
    std::uint64_t used = m_.budget.work + uncharged;
    if (used > m_.budget.work_limit) {
      stop_at_ = 0;
      return true;
    }
    stop_at_ = done + (m_.budget.work_limit - used);
    return false;
  }

  void check_length() {
    std::size_t length = out().size();
    if (length <= limits::k_max_string_length && walk_work() <= stop_at_) return;
    bool over = sync();
    if (length <= limits::k_max_string_length && !over) return;
    if (!over) {
      throw Error("obj->string: the printed text exceeds the limit of " +
                  std::to_string(limits::k_max_string_length) + " characters");
    }
    // Past what the call has left: charged, the text ends the call with
    // the budget's error.
    if (!charged_) m_.charge_work(walk_work());
    // The text is given up before the error is raised: the diagnostic is
    // written while this printer is still on the stack.
    result_ = detail::new_string();
    // A compiled call gives up on any error and is run again by the
    // interpreter, which reports it.
    if (!m_.call_in_progress()) throw Error(msg::too_much_work);
    raise_format_error(m_, msg::too_much_work);
  }

  void append_ascii(std::string_view text) { out().append_latin1(text); }

  void append_opaque(std::string_view text) {
    if (readproof_) out().push_back(U'"');
    append_ascii(text);
    if (readproof_) out().push_back(U'"');
  }

  void append_text(const Value& text) {
    if (!text.is_string()) custom_not_string(text);
    out().append(str(text));
  }

  void append_quoted(const String& s) {
    String& o = out();
    o.reserve(o.size() + s.size() + 2);
    o.push_back(U'"');
    for (std::size_t i = 0, n = s.size(); i < n; ++i) {
      char32_t c = s.at(i);
      if (c == U'\\' || c == U'"') o.push_back(U'\\');
      o.push_back(c);
    }
    o.push_back(U'"');
  }

  void render_value(const Value& v, std::size_t known_length) {
    // Custom types run program code: around it, the walk's work is synced
    // with the call's.
    if (!m_.global(Global::custom_types).is_null()) {
      sync();
      std::optional<Value> text = custom_text(m_, v);
      sync();
      if (text) {
        if (readproof_) {
          append_text(quoted_custom(*text));
        } else {
          append_text(*text);
        }
        return;
      }
    }
    render_builtin(v, true, known_length);
  }

  // The built-in kinds in their fixed order. `known_length` is the proper
  // length of `v` when it is already known (the rest of a measured list, or
  // the cdr of a dotted pair, which is improper), so that its cdr chain need
  // not be measured again: a long list is rendered in linear time.
  void render_builtin(const Value& v, bool slashify, std::size_t known_length) {
    if (v.is_string()) {
      if (slashify) {
        append_quoted(str(v));
      } else {
        out().append(str(v));
      }
    } else if (v.is_boolean()) {
      append_ascii(v.is_true() ? "#t" : "#f");
    } else if (v.is_number()) {
      std::string digits = number_to_text(v);
      if (!v.is_fixnum()) m_.charge_work(limits::k_digit_work * digits.size());
      append_ascii(digits);
    } else if (v.is_symbol()) {
      String& o = out();
      utf8_decode(detail::as<detail::Symbol>(v)->name, [&o](char32_t c) { o.push_back(c); });
    } else if (v.is_char()) {
      if (slashify) {
        bool program = !m_.holds_builtin(Global::char_to_string);
        if (program) sync();
        append_text(call_char_to_string(m_, v));
        if (program) sync();
      } else {
        out().push_back(v.char_value());
      }
    } else if (v.is_null()) {
      append_ascii("()");
    } else if (v.is_procedure()) {
      append_opaque("#<procedure>");
    } else if (v.is_port() && is_output_port(v)) {
      append_opaque("#<output-port>");
    } else if (v.is_port() && is_input_port(v)) {
      append_opaque("#<input-port>");
    } else if (v.is_pair()) {
      if (back_reference(v)) return;
      std::size_t length = known_length == k_unmeasured ? proper_list_length(v) : known_length;
      if (length != SIZE_MAX) {
        enter(Kind::list, v, v, length);
      } else {
        enter(Kind::pair, v, Value(), 0);
      }
      out().push_back(U'(');
    } else if (v.is_eof()) {
      append_opaque("#<eof-object>");
    } else if (v.is_vector()) {
      if (back_reference(v)) return;
      enter(Kind::vector, v, Value(), 0);
      out().push_back(U'#');
    } else {
      append_opaque("#<unspecified>");
    }
  }

  // One step of the compound value on top of the stack. The task is
  // brought up to date before an element is rendered, since rendering it
  // may push new tasks and move the stack.
  void step() {
    Task& top = tasks_.back();
    switch (top.kind) {
      case Kind::list: {
        // The length was measured when the list was met; a predicate that
        // changes the list meanwhile cannot make the walk run on forever.
        if (top.remaining == 0 || !top.cursor.is_pair()) {
          finish_node(")");
          return;
        }
        if (top.phase != 0 && closing_.needs_label(top.cursor)) {
          // The rest closes a cycle: it is written after a dot, with its
          // label or as a reference, and the list ends after it.
          top.kind = Kind::pair;
          top.phase = 2;
          append_ascii(" . ");
          Value rest = top.cursor;
          render_value(rest, top.remaining);
          return;
        }
        if (top.phase != 0) out().push_back(U' ');
        top.phase = 1;
        Value element = car(top.cursor);
        top.cursor = cdr(top.cursor);
        --top.remaining;
        render_value(element, k_unmeasured);
        return;
      }
      case Kind::pair: {
        if (top.phase == 0) {
          top.phase = 1;
          Value part = car(top.node);
          render_value(part, k_unmeasured);
        } else if (top.phase == 1) {
          top.phase = 2;
          append_ascii(" . ");
          Value part = cdr(top.node);
          render_value(part, SIZE_MAX);
        } else {
          finish_node(")");
        }
        return;
      }
      case Kind::vector: {
        if (top.phase == 0) {
          top.phase = 1;
          // The element list is a value of its own: custom types see it.
          Value elements = list(detail::as<detail::Vector>(top.node)->items);
          render_value(elements, k_unmeasured);
        } else {
          finish_node("");
        }
        return;
      }
    }
  }

  void finish_node(std::string_view closing) {
    append_ascii(closing);
    if (tasks_.size() > k_scanned_levels) deep_path_.erase(tasks_.back().node.object());
    tasks_.pop_back();
  }

  void enter(Kind kind, const Value& node, Value cursor, std::size_t remaining) {
    if (closing_.needs_label(node)) defined_.try_emplace(node.object(), Defined{node, out().size(), false});
    if (tasks_.size() >= k_scanned_levels) deep_path_.emplace(node.object(), tasks_.size());
    tasks_.push_back(Task{kind, 0, false, node, out().size(), std::move(cursor), remaining});
  }

  // The index of the task that renders `v`, if `v` is on the path.
  std::optional<std::size_t> on_path(const Value& v) const {
    const std::size_t scanned = std::min(tasks_.size(), k_scanned_levels);
    for (std::size_t i = 0; i < scanned; ++i) {
      if (tasks_[i].node.object() == v.object()) return i;
    }
    if (tasks_.size() > k_scanned_levels) {
      auto it = deep_path_.find(v.object());
      if (it != deep_path_.end()) return it->second;
    }
    return std::nullopt;
  }

  // A node that closes a cycle and has been rendered before, or a compound
  // value still on the path, is written as a reference instead of being
  // rendered again.
  bool back_reference(const Value& v) {
    node_work_ += tasks_.size() < k_scanned_levels ? k_node_work : k_node_work + k_deep_node_work;
    if (closing_.needs_label(v)) {
      auto it = defined_.find(v.object());
      if (it == defined_.end()) return false;
      refer_to(it->second.start, it->second.labelled);
      return true;
    }
    auto index = on_path(v);
    if (!index) return false;
    if (!labels_known_) {
      restart_ = true;
      return true;
    }
    refer_to(tasks_[*index].start, tasks_[*index].labelled);
    return true;
  }

  void refer_to(std::size_t target_start, bool& labelled) {
    if (!labelled) {
      labelled = true;
      labels_.push_back(target_start);
    }
    references_.push_back(Reference{out().size(), target_start});
  }

  // Puts the labels and references into the text. Labels are numbered in
  // the order they appear.
  Value finish() {
    if (references_.empty()) return std::move(result_);
    std::sort(labels_.begin(), labels_.end());
    auto label_number = [this](std::size_t start) {
      return static_cast<std::size_t>(std::lower_bound(labels_.begin(), labels_.end(), start) -
                                      labels_.begin());
    };
    const String& text = out();
    Value merged = detail::new_string(text.size() + 8 * (labels_.size() + references_.size()));
    String& labelled = *detail::as<String>(merged);
    std::size_t copied = 0;
    std::size_t li = 0;
    std::size_t ri = 0;
    auto copy_to = [&](std::size_t offset) {
      labelled.append(text, copied, offset - copied);
      copied = offset;
    };
    // At one offset a reference comes first: a node's text starts with
    // its opening character, so nothing else can have been written there.
    while (li < labels_.size() || ri < references_.size()) {
      bool take_reference =
          ri < references_.size() && (li == labels_.size() || references_[ri].offset <= labels_[li]);
      if (take_reference) {
        copy_to(references_[ri].offset);
        labelled.append_latin1("#" + std::to_string(label_number(references_[ri].target_start)) + "#");
        ++ri;
      } else {
        copy_to(labels_[li]);
        labelled.append_latin1("#" + std::to_string(li) + "=");
        ++li;
      }
    }
    copy_to(text.size());
    return merged;
  }

  Module& m_;
  bool readproof_;
  Value result_;
  bool bounded_;
  bool charged_;
  std::uint64_t node_work_ = 0;
  std::uint64_t given_up_work_ = 0;
  bool labels_known_ = false;
  bool restart_ = false;
  std::uint64_t charged_work_ = 0;
  std::uint64_t stop_at_ = 0;
  std::vector<Task> tasks_;
  std::unordered_map<const detail::Object*, std::size_t> deep_path_;
  detail::DatumLabels closing_;
  std::unordered_map<const detail::Object*, Defined> defined_;
  std::vector<std::size_t> labels_;
  std::vector<Reference> references_;
};

}  // namespace

Value render_object(Module& m, const Value& obj, bool slashify, bool readproof) {
  // Only custom types run program code that can render again; a rendering
  // without them nests nothing, so it is counted only when they are there.
  std::optional<RenderDepth> depth;
  if (!m.global(Global::custom_types).is_null()) depth.emplace(m);
  if (auto text = custom_text(m, obj)) return readproof ? quoted_custom(*text) : *text;
  if (obj.is_string() && !slashify) return obj;
  if (obj.is_char() && slashify) return call_char_to_string(m, obj);
  return Printer(m, readproof, !obj.is_fixnum()).run(obj, slashify);
}

Value char_to_string(Module& m, char32_t c) {
  Value result = detail::new_string(8);
  String& out = *detail::as<String>(result);
  out.append_latin1("#\\");
  if (c == U'\n') {
    out.append_latin1("newline");
  } else if (c <= 32) {
    const Value& names = m.global(Global::ascii_non_printable_charnames);
    if (!names.is_vector()) {
      throw Error("vector-ref: format:ascii-non-printable-charnames is not a vector: " + write_string(names));
    }
    const auto& items = detail::as<detail::Vector>(names)->items;
    if (c >= items.size()) {
      throw Error("vector-ref: index " + std::to_string(c) +
                  " is out of range for format:ascii-non-printable-charnames");
    }
    if (!items[c].is_string()) {
      throw Error("string-append: character name is not a string: " + write_string(items[c]));
    }
    out.append(str(items[c]));
  } else if (c == 127) {
    out.append_latin1("del");
  } else if (c >= 128) {
    append_octal(out, static_cast<std::uint32_t>(c));
  } else {
    out.push_back(c);
  }
  return result;
}

const Value& slashify_option() {
  static const Value s = detail::permanent_symbol("slashify");
  return s;
}

const Value& readproof_option() {
  static const Value s = detail::permanent_symbol("readproof");
  return s;
}

Value call_obj_to_string(Module& m, const Value& obj, bool slashify, bool readproof) {
  if (m.holds_builtin(Global::obj_to_string)) return render_object(m, obj, slashify, readproof);
  std::vector<Value> args{obj};
  if (readproof) args.push_back(readproof_option());
  if (slashify) args.push_back(slashify_option());
  return m.apply(m.global(Global::obj_to_string), args);
}

namespace builtins {

Value format_char_to_string(Module& m, Args a) {
  if (!a[0].is_char()) throw Error("format:char->string: not a character: " + write_string(a[0]));
  return char_to_string(m, a[0].char_value());
}

Value obj_to_string(Module& m, Args a) {
  bool slashify = false;
  bool readproof = false;
  for (const Value& option : a.subspan(1)) {
    slashify = slashify || eq(option, slashify_option());
    readproof = readproof || eq(option, readproof_option());
  }
  return render_object(m, a[0], slashify, readproof);
}

}  // namespace builtins
}  // namespace tildefmt
