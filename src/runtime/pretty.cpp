#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/atom_text.hpp"
#include "runtime/back_edges.hpp"
#include "runtime/datum_labels.hpp"
#include "runtime/limits.hpp"
#include "runtime/object.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {

namespace {

// Lines are kept within this many columns where the data allows it.
constexpr std::size_t k_line_width = 79;
// Past this column nothing is broken any more: deep data would otherwise
// spend most of its output on indentation.
constexpr std::size_t k_flat_column = 60;
// Heads up to this wide (define, lambda, let*, when) keep a breakable
// second element on their line.
constexpr std::size_t k_short_head = 10;

// Columns taken by UTF-8 text: one per code point.
std::size_t columns(std::string_view utf8) {
  std::size_t n = 0;
  for (char b : utf8) n += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
  return n;
}

// The datum as a tree of pieces: an atom is finished text; a group is an
// opening text ("(", "#(", "#0=(") with children and a closing ")". The
// dot of an improper list is a piece of its own, kept on the line of the
// tail that follows it.
struct Piece {
  enum class Kind : unsigned char { atom, dot, list, vector } kind;
  std::size_t text_begin = 0;  // into Layout::text_
  std::size_t text_size = 0;
  std::size_t first_child = 0;  // into Layout::children_
  std::size_t child_count = 0;
  std::size_t width = 0;  // columns when written on one line
  // Whether the text reads the same wherever the piece appears again: false
  // when it defines a datum label (#0=), which later appearances only refer
  // to (#0#). A reference reads the same from then on, so it is reusable.
  bool reusable = true;
};

class Layout {
 public:
  // The layout of `root`, or nothing when its one-line text, which is never
  // longer than the laid-out one, is longer than `max_bytes`. The pieces
  // are measured as they are built, so the text is written once, by the
  // layout, and building stops as soon as the measure passes the bound.
  //
  // Where the cycles close is found by a walk of its own, which data without
  // cycles, the usual case, need not pay for: the layout is built without
  // labels first, and only a cycle met on the way has it built again with
  // them.
  static std::optional<std::string> render(const Value& root, std::size_t max_bytes) {
    {
      Layout plain(detail::DatumLabels(), false);
      Built built = plain.build(root, max_bytes);
      if (built != Built::cycle) return plain.laid_out(built);
    }
    Layout labelled(detail::find_datum_labels(root), true);
    return labelled.laid_out(labelled.build(root, max_bytes));
  }

 private:
  enum class Built : unsigned char { done, too_long, cycle };

  Layout(detail::DatumLabels labels, bool labels_known)
      : labels_(std::move(labels)), labels_known_(labels_known) {}

  std::optional<std::string> laid_out(Built built) {
    if (built != Built::done) return std::nullopt;
    write(root_, 0);
    out_ += '\n';
    return std::move(out_);
  }

  std::size_t add_piece(Piece::Kind kind, std::string_view text) {
    Piece p{kind};
    p.text_begin = text_.size();
    p.text_size = text.size();
    p.width = columns(text);
    text_ += text;
    flat_bytes_ += text.size();
    pieces_.push_back(p);
    return pieces_.size() - 1;
  }

  std::string_view text_of(const Piece& p) const {
    return std::string_view(text_).substr(p.text_begin, p.text_size);
  }

  // Walks the datum in printing order, as the writer does, so the labels
  // come out numbered the same way. A pair or vector met again reuses the
  // piece built for it, so shared parts cost one piece however often they
  // are printed; the layout then grows with the datum, not with its text.
  // Only shared objects (and the root, which a slot inside the datum may
  // hold) can be met again, so only they are remembered. Without the labels
  // they are remembered from the moment they open: one met again while
  // still open is a cycle. `flat_bytes_` follows the length of the one-line
  // text written so far, as the writer would have it at each atom and
  // bracket; without the labels it is never longer than with them.
  Built build(const Value& root, std::size_t max_bytes) {
    struct Step {
      enum class Kind : unsigned char { value, list_rest, vector_rest, end_group } kind;
      const Value* v;
      std::size_t index = 0;
    };
    // The children of all open groups, innermost last, so a group needs
    // no list of its own while it is read.
    struct Group {
      std::size_t piece;
      std::size_t children_from;
      const detail::Object* object;
    };
    auto is_shared = [&root](const detail::Object* o) {
      return o == root.object() || !detail::has_one_way_in(o);
    };
    // Where the one-line text of each open shared group starts.
    std::vector<std::size_t> shared_from;
    // A piece to reuse, with the UTF-8 bytes of its one-line text.
    struct Reuse {
      std::size_t piece;
      std::size_t bytes;
    };
    constexpr std::size_t k_open = static_cast<std::size_t>(-1);
    std::unordered_map<const detail::Object*, Reuse> built;
    // Without the labels: the shared pairs of the open lists' rests, which
    // are open as long as their list is, with the index of that list's group.
    std::vector<std::pair<const detail::Object*, std::size_t>> open_rests;
    std::vector<Step> steps{{Step::Kind::value, &root}};
    std::vector<Group> groups;
    std::vector<std::size_t> pending;
    auto finish = [&](std::size_t piece) {
      if (groups.empty()) {
        root_ = piece;
      } else {
        pending.push_back(piece);
      }
    };
    std::string scratch;
    while (!steps.empty()) {
      if (flat_bytes_ > max_bytes) return Built::too_long;
      Step step = steps.back();
      steps.pop_back();
      const Value& v = *step.v;
      switch (step.kind) {
        case Step::Kind::value: {
          scratch.clear();
          if (!v.is_pair() && !v.is_vector()) {
            detail::append_atom_text(scratch, v, true);
            finish(add_piece(Piece::Kind::atom, scratch));
            break;
          }
          bool shared = is_shared(v.object());
          if (auto again = shared ? built.find(v.object()) : built.end(); again != built.end()) {
            if (again->second.piece == k_open) return Built::cycle;
            flat_bytes_ += again->second.bytes;
            finish(again->second.piece);
            break;
          }
          bool labelled = labels_.needs_label(v);
          if (labelled && !labels_.append_label(scratch, v)) {
            finish(add_piece(Piece::Kind::atom, scratch));
            break;
          }
          bool pair = v.is_pair();
          scratch += pair ? "(" : "#(";
          if (shared) shared_from.push_back(flat_bytes_);
          std::size_t opening = add_piece(pair ? Piece::Kind::list : Piece::Kind::vector, scratch);
          pieces_[opening].reusable = !labelled;
          groups.push_back({opening, pending.size(), v.object()});
          if (shared && !labels_known_) built.emplace(v.object(), Reuse{k_open, 0});
          if (pair) {
            steps.push_back({Step::Kind::list_rest, &v});
            steps.push_back({Step::Kind::value, &detail::as<detail::Pair>(v)->car});
          } else {
            steps.push_back({Step::Kind::vector_rest, &v, 0});
          }
          break;
        }
        case Step::Kind::list_rest: {
          const Value& rest = detail::as<detail::Pair>(v)->cdr;
          if (rest.is_null()) {
            steps.push_back({Step::Kind::end_group, &v});
          } else if (rest.is_pair() && !labels_.needs_label(rest)) {
            if (!labels_known_ && is_shared(rest.object())) {
              auto [it, opened] = built.try_emplace(rest.object(), Reuse{k_open, 0});
              if (opened) {
                open_rests.emplace_back(rest.object(), groups.size() - 1);
              } else if (it->second.piece == k_open) {
                return Built::cycle;
              }
            }
            flat_bytes_ += 1;
            steps.push_back({Step::Kind::list_rest, &rest});
            steps.push_back({Step::Kind::value, &detail::as<detail::Pair>(rest)->car});
          } else {
            flat_bytes_ += 2;
            pending.push_back(add_piece(Piece::Kind::dot, "."));
            steps.push_back({Step::Kind::end_group, &v});
            steps.push_back({Step::Kind::value, &rest});
          }
          break;
        }
        case Step::Kind::vector_rest: {
          const auto& items = detail::as<detail::Vector>(v)->items;
          if (step.index == items.size()) {
            steps.push_back({Step::Kind::end_group, &v});
          } else {
            if (step.index > 0) flat_bytes_ += 1;
            steps.push_back({Step::Kind::vector_rest, &v, step.index + 1});
            steps.push_back({Step::Kind::value, &items[step.index]});
          }
          break;
        }
        case Step::Kind::end_group: {
          Group g = groups.back();
          groups.pop_back();
          while (!open_rests.empty() && open_rests.back().second == groups.size()) {
            built.erase(open_rests.back().first);
            open_rests.pop_back();
          }
          flat_bytes_ += 1;
          Piece& p = pieces_[g.piece];
          p.first_child = children_.size();
          p.child_count = pending.size() - g.children_from;
          // The opening text, the children with a blank between each two,
          // and the closing parenthesis.
          std::size_t width = p.width + 1 + (p.child_count == 0 ? 0 : p.child_count - 1);
          for (std::size_t k = g.children_from; k < pending.size(); ++k) {
            width += pieces_[pending[k]].width;
            p.reusable = p.reusable && pieces_[pending[k]].reusable;
          }
          p.width = width;
          if (is_shared(g.object)) {
            if (p.reusable)
              built.insert_or_assign(g.object, Reuse{g.piece, flat_bytes_ - shared_from.back()});
            shared_from.pop_back();
          }
          children_.insert(children_.end(), pending.begin() + static_cast<std::ptrdiff_t>(g.children_from),
                           pending.end());
          pending.resize(g.children_from);
          finish(g.piece);
          break;
        }
      }
    }
    return flat_bytes_ > max_bytes ? Built::too_long : Built::done;
  }

  void put(std::string_view text, std::size_t width) {
    out_ += text;
    column_ += width;
  }

  void newline(std::size_t indent) {
    out_ += '\n';
    out_.append(indent, ' ');
    column_ = indent;
  }

  void write_flat(std::size_t root) {
    struct Open {
      std::size_t piece;
      std::size_t next;
    };
    std::vector<Open> open;
    auto enter = [&](std::size_t i) {
      const Piece& p = pieces_[i];
      out_ += text_of(p);
      if (p.kind == Piece::Kind::list || p.kind == Piece::Kind::vector) open.push_back({i, 0});
    };
    enter(root);
    while (!open.empty()) {
      Open& o = open.back();
      const Piece& p = pieces_[o.piece];
      if (o.next == p.child_count) {
        out_ += ')';
        open.pop_back();
        continue;
      }
      if (o.next > 0) out_ += ' ';
      std::size_t child = children_[p.first_child + o.next];
      ++o.next;
      enter(child);
    }
    column_ += pieces_[root].width;
  }

  bool all_atoms(const Piece& p) const {
    for (std::size_t k = 0; k < p.child_count; ++k) {
      Piece::Kind kind = pieces_[children_[p.first_child + k]].kind;
      if (kind != Piece::Kind::atom && kind != Piece::Kind::dot) return false;
    }
    return true;
  }

  // Whether the second element goes on the head's line: when it fits
  // there, or when it can itself be broken and the head is short enough
  // that little width is lost.
  bool second_on_head_line(const Piece& p, std::size_t trail) const {
    const Piece& head = pieces_[children_[p.first_child]];
    const Piece& second = pieces_[children_[p.first_child + 1]];
    if (second.kind == Piece::Kind::dot) return false;
    if (second.kind != Piece::Kind::atom && head.width <= k_short_head) return true;
    std::size_t second_trail = p.child_count == 2 ? trail + 1 : 0;
    return column_ + head.width + 1 + second.width + second_trail <= k_line_width;
  }

  // Lays out piece `root` from the current column. `trail` is the number
  // of closing parentheses that will follow it on its last line.
  void write(std::size_t root, std::size_t trail) {
    struct Task {
      enum class Kind : unsigned char { piece, newline, space, before_dot, close } kind;
      std::size_t index;  // piece, or indent for a newline
      std::size_t trail = 0;
      std::size_t indent = 0;
    };
    std::vector<Task> tasks{{Task::Kind::piece, root, trail}};
    std::vector<Task> sequence;
    while (!tasks.empty()) {
      Task t = tasks.back();
      tasks.pop_back();
      if (t.kind == Task::Kind::newline) {
        newline(t.index);
        continue;
      }
      if (t.kind == Task::Kind::before_dot) {
        // ". tail" joins the line of the last element when it fits there.
        if (column_ + 3 + pieces_[t.index].width + t.trail <= k_line_width) {
          put(" ", 1);
        } else {
          newline(t.indent);
        }
        continue;
      }
      if (t.kind == Task::Kind::close || t.kind == Task::Kind::space) {
        put(t.kind == Task::Kind::close ? ")" : " ", 1);
        continue;
      }
      const Piece& p = pieces_[t.index];
      bool group = p.kind == Piece::Kind::list || p.kind == Piece::Kind::vector;
      if (!group || column_ + p.width + t.trail <= k_line_width || column_ >= k_flat_column) {
        write_flat(t.index);
        continue;
      }
      put(text_of(p), columns(text_of(p)));
      if (all_atoms(p)) {
        fill(p, t.trail + 1);
        continue;
      }
      std::size_t first = 0;
      std::size_t head = children_[p.first_child];
      // (define (f x) ...: an atom head keeps the second element on its
      // line, and the rest line up under that element, when the second
      // element fits there. Otherwise, and in vectors and lists headed by
      // a list, everything lines up under the first element.
      if (p.kind == Piece::Kind::list && p.child_count >= 2 && pieces_[head].kind == Piece::Kind::atom &&
          second_on_head_line(p, t.trail)) {
        write_flat(head);
        put(" ", 1);
        first = 1;
      }
      std::size_t indent = column_;
      // The children first to last, each on a line of its own at `indent`,
      // except that the tail of an improper list stays on the dot's line.
      sequence.clear();
      for (std::size_t k = first; k < p.child_count; ++k) {
        bool after_dot = k > 0 && pieces_[children_[p.first_child + k - 1]].kind == Piece::Kind::dot;
        bool dot = pieces_[children_[p.first_child + k]].kind == Piece::Kind::dot;
        if (after_dot) {
          sequence.push_back({Task::Kind::space, 0});
        } else if (dot && k > first) {
          sequence.push_back({Task::Kind::before_dot, children_[p.first_child + k + 1], t.trail + 1, indent});
        } else if (k > first) {
          sequence.push_back({Task::Kind::newline, indent});
        }
        std::size_t child_trail = k + 1 == p.child_count ? t.trail + 1 : 0;
        sequence.push_back({Task::Kind::piece, children_[p.first_child + k], child_trail});
      }
      tasks.push_back({Task::Kind::close, 0});
      tasks.insert(tasks.end(), sequence.rbegin(), sequence.rend());
    }
  }

  // A group of atoms only: as many per line as fit, lined up under the
  // first. `trail` counts the closing parentheses after the last atom.
  void fill(const Piece& p, std::size_t trail) {
    std::size_t indent = column_;
    for (std::size_t k = 0; k < p.child_count; ++k) {
      const Piece& atom = pieces_[children_[p.first_child + k]];
      if (k > 0) {
        std::size_t end = column_ + 1 + atom.width + (k + 1 == p.child_count ? trail : 0);
        bool keep_with_dot = pieces_[children_[p.first_child + k - 1]].kind == Piece::Kind::dot;
        if (end > k_line_width && column_ > indent && !keep_with_dot) {
          newline(indent);
        } else {
          put(" ", 1);
        }
      }
      put(text_of(atom), atom.width);
    }
    put(")", 1);
  }

  detail::DatumLabels labels_;
  bool labels_known_;
  std::vector<Piece> pieces_;
  std::vector<std::size_t> children_;
  std::string text_;
  std::size_t flat_bytes_ = 0;
  std::size_t root_ = 0;
  std::string out_;
  std::size_t column_ = 0;
};

}  // namespace

namespace detail {

std::optional<std::string> pretty_string_within(const Value& v, std::size_t max_bytes) {
  std::optional<std::string> text = Layout::render(v, max_bytes);
  if (text && text->size() > max_bytes) return std::nullopt;
  return text;
}

}  // namespace detail

std::string pretty_string(const Value& v) {
  auto text = detail::pretty_string_within(v, limits::k_max_string_length);
  if (!text) detail::printed_text_too_long("pretty-print");
  return std::move(*text);
}

}  // namespace tildefmt
