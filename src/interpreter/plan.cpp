#include "interpreter/plan.hpp"

#include <algorithm>
#include <span>

#include "interpreter/directive_list.hpp"
#include "interpreter/pass_loop.hpp"
#include "runtime/limits.hpp"
#include "runtime/number.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

namespace {

using Kind = Plan::Op::Kind;
using POp = DirectiveList::Op;

// The one count parameter of a directive as the interpreter's `count-param?`
// accepts it, limited to fixnums: anything else is left to the interpreter.
bool constant_count(std::span<const Value> params, std::int64_t& count) {
  if (params.size() != 1 || !params[0].is_fixnum() || params[0].fixnum_value() < 0) return false;
  count = params[0].fixnum_value();
  return true;
}

class Builder {
 public:
  Builder(const TextSpan& text, const DirectiveList& list, Plan& plan)
      : text_(text), ops_(list.ops), list_(list), plan_(plan) {}

  bool build() {
    for (std::size_t i = 0; i < ops_.size(); ++i) {
      const POp& op = ops_[i];
      switch (op.kind) {
        case POp::Kind::literal: {
          push(literal(text_.from + op.start, op.length));
          break;
        }
        case POp::Kind::trailing_tilde: return repeat({}, U'~');  // nothing follows it
        case POp::Kind::directive:
          if (!directive(i)) return false;
          break;
      }
    }
    return true;
  }

 private:
  const TextSpan& text_;
  const std::vector<POp>& ops_;
  const DirectiveList& list_;
  Plan& plan_;

  // Adds `op` to the plan. A short run of one Latin-1 character is written
  // as short text, and short text right after short text joins it, or
  // follows the value before it in that value's operation: the bytes
  // written are the same, and one copy or dispatch costs less than two.
  void push(Plan::Op op) {
    constexpr std::size_t k_short = Plan::Op::k_short;
    if (op.kind == Kind::repeat && op.ch <= 0xFF && op.count <= k_short) {
      Plan::Op text(Kind::short_literal);
      text.length = op.count;
      std::fill_n(text.bytes, op.count, static_cast<char>(op.ch));
      text.ascii_bytes = op.ch < 0x80;
      op = std::move(text);
    }
    if (op.kind == Kind::short_literal && !plan_.ops.empty()) {
      Plan::Op& last = plan_.ops.back();
      if (last.kind == Kind::short_literal && last.length + op.length <= k_short) {
        std::copy_n(op.bytes, op.length, last.bytes + last.length);
        last.length += op.length;
        last.ascii_bytes = last.ascii_bytes && op.ascii_bytes;
        return;
      }
      if ((last.kind == Kind::object || last.kind == Kind::integer) &&
          last.suffix_length + op.length <= k_short) {
        std::copy_n(op.bytes, op.length, last.bytes + last.suffix_length);
        last.suffix_length = static_cast<std::uint8_t>(last.suffix_length + op.length);
        last.ascii_bytes = last.ascii_bytes && op.ascii_bytes;
        return;
      }
    }
    plan_.ops.push_back(std::move(op));
  }

  Plan::Op literal(std::size_t from, std::size_t length) const {
    const detail::String& s = text_.string();
    bool keep = !s.is_wide && length <= Plan::Op::k_short;
    Plan::Op out(keep ? Kind::short_literal : Kind::literal);
    out.from = from;
    out.length = length;
    if (keep) {
      s.narrow.copy(out.bytes, length, from);
      out.ascii_bytes = std::all_of(out.bytes, out.bytes + length, [](char c) { return (c & 0x80) == 0; });
    }
    return out;
  }

  std::span<const Value> params(const POp& op) const {
    return {list_.params.data() + op.first_param, op.param_count};
  }

  // A nested text as its own plan, for a clause or a body.
  bool nested(std::size_t from, std::size_t to, Plan::Op& out) {
    auto sub = compile_plan(TextSpan{text_.owner, text_.from + from, to - from});
    if (!sub) return false;
    if (sub->depth + 1 > plan_.depth) plan_.depth = sub->depth + 1;
    plan_.collects = plan_.collects || sub->collects;
    out.sub.push_back(std::move(sub));
    return true;
  }

  // A `~^` met while a clause or body is collected does nothing then (the
  // case conversion is off in a planned call) when it has no parameters and
  // is at the outer level of the collection.
  static bool inert_caret(const POp& op, int depth) {
    return op.directive == U'^' && depth == 1 && op.param_count == 0;
  }

  // Adds the operation of a conditional or iteration whose text is
  // collected.
  bool collected(Plan::Op out) {
    plan_.collects = true;
    plan_.ops.push_back(std::move(out));
    return true;
  }

  bool directive(std::size_t& i) {
    const POp& op = ops_[i];
    std::span<const Value> ps = params(op);
    switch (op.directive) {
      case U'A': return object(op, ps, false);
      case U'S': return object(op, ps, true);
      case U'D': return integer(op, ps, 10);
      case U'B': return integer(op, ps, 2);
      case U'O': return integer(op, ps, 8);
      case U'X': return integer(op, ps, 16);
      case U'%':
      case U'&': return repeat(ps, U'\n');
      case U'_': return repeat(ps, U' ');
      case U'~': return repeat(ps, U'~');
      case U'C': return character(op, ps);
      case U'P': break;
      case U'^': break;
      case U'{': return iteration(i);
      case U'[': return conditional(i);
      default: return false;
    }
    if (op.directive == U'P') {
      Plan::Op out(Kind::plural);
      out.back = op.modifier == Modifier::colon || op.modifier == Modifier::colon_at;
      out.at_form = op.modifier == Modifier::at || op.modifier == Modifier::colon_at;
      plan_.ops.push_back(std::move(out));
      return true;
    }
    // ~^
    if (!ps.empty()) return false;
    plan_.ops.emplace_back(Kind::caret);
    return true;
  }

  bool object(const POp& op, std::span<const Value> ps, bool slashify) {
    Plan::Op out(Kind::object);
    out.slashify = slashify;
    out.readproof = op.modifier == Modifier::colon;
    out.pad_left = op.modifier == Modifier::at || op.modifier == Modifier::colon_at;
    if (!ps.empty()) {
      out.padded = true;
      try {
        out.pad = padding_request(ps);
      } catch (const Error&) {
        return false;
      }
      out.settled = SettledPadding::settle(out.pad, out.pad_left);
    }
    plan_.ops.push_back(std::move(out));
    return true;
  }

  // The checks of the radix directives' parameters that go through the
  // error path (a comma width that is no positive integer) or fail for every
  // argument (a character code, a mincol that is no number) are made once;
  // a text that fails them is left to the interpreter. A fixnum without
  // digit groups is then written in place: the padding decoded here is the
  // one its padded path uses.
  bool integer(const POp& op, std::span<const Value> ps, int radix) {
    Plan::Op out(Kind::integer);
    out.radix = static_cast<std::uint8_t>(radix);
    out.modifier = op.modifier;
    out.grouped = op.modifier == Modifier::colon || op.modifier == Modifier::colon_at;
    out.prefix = op.modifier == Modifier::at || op.modifier == Modifier::colon_at;
    out.pad_left = true;
    out.params.assign(ps.begin(), ps.end());
    if (out.grouped) {
      const Value* width = param_at(ps, 3);
      if (width && (!is_integer(*width) || is_negative(*width) || is_zero(*width))) return false;
    }
    try {
      if (!radix_padding_request(ps, out.pad)) return false;
    } catch (const Error&) {
      return false;
    }
    if (!ps.empty() || out.prefix) {
      out.padded = true;
      out.settled = SettledPadding::settle(out.pad, out.pad_left);
    }
    plan_.ops.push_back(std::move(out));
    return true;
  }

  // A character given as a parameter is decoded once; one from the
  // arguments is checked when it comes.
  bool character(const POp& op, std::span<const Value> ps) {
    Plan::Op out(Kind::character);
    out.at_form = op.modifier == Modifier::at;
    if (!ps.empty()) {
      std::int64_t code = 0;
      if (!constant_count(ps, code)) return false;
      try {
        out.ch = code_to_char(ps[0]).char_value();
      } catch (const Error&) {
        return false;
      }
      out.constant_selector = true;
    }
    plan_.ops.push_back(std::move(out));
    return true;
  }

  bool repeat(std::span<const Value> ps, char32_t ch) {
    Plan::Op out(Kind::repeat);
    out.ch = ch;
    out.count = 1;
    if (!ps.empty()) {
      std::int64_t n = 0;
      if (!constant_count(ps, n) || static_cast<std::uint64_t>(n) > limits::k_max_string_length) return false;
      out.count = static_cast<std::size_t>(n);
    }
    push(std::move(out));
    return true;
  }

  // ~{ at i, its body collected up to the matching ~}: only nested braces
  // and carets at the outer level are dispatched while collecting.
  bool iteration(std::size_t& i) {
    const POp& open = ops_[i];
    Plan::Op out(Kind::iterate);
    out.rest = open.modifier == Modifier::at || open.modifier == Modifier::colon_at;
    out.sublists = open.modifier == Modifier::colon || open.modifier == Modifier::colon_at;
    bool limited = false;
    if (!params(open).empty()) {
      std::int64_t n = 0;
      if (!constant_count(params(open), n)) return false;
      out.count = static_cast<std::size_t>(n);
      limited = true;
    }
    int depth = 1;
    for (++i; i < ops_.size(); ++i) {
      const POp& op = ops_[i];
      if (op.kind != POp::Kind::directive) return false;
      if (op.directive == U'{') {
        ++depth;
      } else if (op.directive == U'}') {
        bool colon = op.modifier == Modifier::colon;
        if ((op.modifier != Modifier::none && !colon) || op.param_count != 0) return false;
        // The first closing brace met fills in a missing limit.
        if (!limited) {
          out.count = colon ? 1 : k_default_idle_passes;
          out.idle_limit = !colon;
          limited = true;
        }
        if (--depth == 0) {
          std::size_t end = op.pos - (colon ? 3 : 2);
          if (end == open.pos || !nested(open.pos, end, out)) return false;
          out.joins = !out.sublists && joins(*out.sub[0]);
          return collected(std::move(out));
        }
      } else if (!inert_caret(op, depth)) {
        return false;
      }
    }
    return false;
  }

  // The body of a join, `~a~^, `: one argument written, then the
  // separator unless no argument is left.
  static bool joins(const Plan& body) {
    const auto& ops = body.ops;
    return ops.size() == 3 && (ops[0].kind == Kind::object || ops[0].kind == Kind::integer) &&
           ops[0].suffix_length == 0 && ops[1].kind == Kind::caret && ops[2].kind == Kind::short_literal;
  }

  // ~[ at i, its clauses collected up to the matching ~].
  bool conditional(std::size_t& i) {
    const POp& open = ops_[i];
    if (open.modifier == Modifier::colon_at) return false;
    Plan::Op out(open.modifier == Modifier::colon ? Kind::choose_if_else
                 : open.modifier == Modifier::at  ? Kind::choose_if
                                                  : Kind::choose_number);
    if (!params(open).empty()) {
      std::int64_t count = 0;
      if (!constant_count(params(open), count)) return false;
      out.constant_selector = true;
      out.selector_value = params(open)[0];
    }
    int depth = 1;
    std::size_t clause_start = open.pos;
    for (++i; i < ops_.size(); ++i) {
      const POp& op = ops_[i];
      if (op.kind != POp::Kind::directive) return false;
      if (op.directive == U'[') {
        ++depth;
      } else if (op.directive == U';') {
        if (op.param_count != 0) return false;
        if (depth > 1) continue;
        bool colon = op.modifier == Modifier::colon;
        if (op.modifier != Modifier::none && !colon) return false;
        if (colon) out.has_default = true;
        if (!nested(clause_start, op.pos - (colon ? 3 : 2), out)) return false;
        clause_start = op.pos;
      } else if (op.directive == U']') {
        if (op.modifier != Modifier::none || op.param_count != 0) return false;
        if (--depth == 0) {
          if (!nested(clause_start, op.pos - 2, out)) return false;
          return collected(std::move(out));
        }
      } else if (!inert_caret(op, depth)) {
        return false;
      }
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plan> compile_plan(const TextSpan& text) {
  std::unique_ptr<DirectiveList> list = read_directive_list(text, true);
  if (!list) return nullptr;
  auto plan = std::make_unique<Plan>();
  plan->run_work = limits::k_run_work + limits::k_text_work * text.length;
  Builder builder(text, *list, *plan);
  if (!builder.build() || plan->depth > limits::k_max_run_depth) return nullptr;
  return plan;
}

}  // namespace tildefmt
