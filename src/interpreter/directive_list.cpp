#include "interpreter/directive_list.hpp"

#include <string_view>

#include "core/module.hpp"
#include "core/output.hpp"
#include "interpreter/handlers.hpp"
#include "tildefmt/detail/directive.hpp"

namespace tildefmt {

namespace {

using detail::String;

}  // namespace

TextCacheOwner make_text_cache(LastPlan& last_plan) {
  return TextCacheOwner(std::make_unique<TextCache>(last_plan).release(),
                        [](TextCache* cache) { std::default_delete<TextCache>()(cache); });
}

bool default_parameter_characters(const Module& m) {
  const Value* p = &m.global(Global::parameter_characters);
  for (char32_t c : detail::k_parameter_characters) {
    if (!p->is_pair()) return false;
    const auto* pair = detail::as<detail::Pair>(*p);
    if (!pair->car.is_char() || pair->car.char_value() != c) return false;
    p = &pair->cdr;
  }
  return p->is_null();
}

// The scan of the text, followed without running it: the depths of the
// conditionals and iterations being collected are known from the text
// alone, so the directives the interpreter would dispatch, and the literal
// text it would write, can be listed in order. Directives are read by the
// reader the interpreter uses. Parameters that read the arguments (`v`,
// `#`), directives the table does not mark compilable, `~^` while a clause
// or body is collected and any syntax error make the text one to interpret.
std::unique_ptr<DirectiveList> read_directive_list(const TextSpan& text, bool caret_while_collecting) {
  const String& s = text.string();
  const std::size_t base = text.from;
  const std::size_t length = text.length;
  auto at = [&](std::size_t i) { return s.at(base + i); };
  auto list = std::make_unique<DirectiveList>();
  list->version = s.version;
  int cond_depth = 0;
  int iter_depth = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    while (i < length && at(i) != U'~') ++i;
    bool collecting = cond_depth > 0 || iter_depth > 0;
    if (i > start && !collecting) {
      list->ops.push_back({DirectiveList::Op::Kind::literal, Modifier::none, nullptr, 0, start, i - start});
    }
    if (i >= length) return list;
    std::size_t tilde = i++;
    auto first = static_cast<std::uint32_t>(list->params.size());
    bool reads_arguments = false;
    auto where = cond_depth > 0   ? detail::Collecting::clause
                 : iter_depth > 0 ? detail::Collecting::body
                                  : detail::Collecting::no;
    detail::DirectiveRead read =
        detail::read_directive(at, length, i, where, [&](const detail::ParamToken& t) {
          switch (t.kind) {
            case detail::ParamKind::number:
              list->params.push_back(handlers::numeric_parameter_value(s, base + t.from, base + t.to));
              break;
            case detail::ParamKind::omitted: list->params.push_back(Value::boolean(false)); break;
            case detail::ParamKind::character:
              list->params.push_back(Value::fixnum(static_cast<std::int64_t>(t.code)));
              break;
            case detail::ParamKind::argument:
            case detail::ParamKind::remaining: reads_arguments = true; break;
          }
        });
    i = read.pos;
    if (reads_arguments) return nullptr;
    switch (read.end) {
      case detail::ReadEnd::directive: break;
      case detail::ReadEnd::cut_off:
        // A directive cut off by the end of the text writes a tilde.
        list->ops.push_back({DirectiveList::Op::Kind::trailing_tilde, Modifier::none, nullptr, 0, tilde});
        return list;
      case detail::ReadEnd::given_up:
        // A directive that cannot go on while collecting is dropped; its
        // character is read again as text.
        list->params.resize(first);
        continue;
      default: return nullptr;  // a syntax error, reported when interpreted
    }
    char32_t c = read.upper;
    if (!detail::directive_row(c).compilable) return nullptr;
    // may end the run or switch the case conversion while collecting
    if (c == U'^' && collecting && !caret_while_collecting) return nullptr;
    if ((c == U']' && cond_depth == 0) || (c == U'}' && iter_depth == 0)) return nullptr;
    auto count = static_cast<std::uint32_t>(list->params.size() - first);
    list->ops.push_back(
        {DirectiveList::Op::Kind::directive, read.modifier, handler_for(c), c, tilde, 0, i, first, count});
    list->ops.back().opens_collection = !collecting && (c == U'[' || c == U'{');
    if (c == U'[') ++cond_depth;
    if (c == U']') --cond_depth;
    if (c == U'{') ++iter_depth;
    if (c == U'}') --iter_depth;
  }
}

bool TextCache::matches(const Entry& e, const TextSpan& text) const {
  return eq(e.owner, text.owner) && e.from == text.from && e.length == text.length &&
         e.version == text.string().version;
}

TextCache::Entry& TextCache::slot(const TextSpan& text) {
  std::size_t h = (text.owner.bits() >> 4) ^ (text.from * 0x9E3779B97F4A7C15ULL) ^ text.length;
  return entries_[(h ^ (h >> 17)) % k_entries];
}

const DirectiveList* TextCache::find(const TextSpan& text, bool eagerly) {
  if (text.length > k_max_length || text.string().size() > k_max_length) return nullptr;
  // The same text again (the body of an iteration, pass after pass).
  if (last_ != nullptr && last_->seen && last_->listed && matches(*last_, text)) return last_->list.get();
  Entry& e = slot(text);
  last_ = &e;
  if (!matches(e, text)) {
    assign(e, text);
    e.seen = eagerly;
  } else {
    e.seen = true;
  }
  if (e.seen && !e.listed) {
    e.list = read_directive_list(text);
    e.listed = true;
  }
  return e.list.get();
}

const Plan* TextCache::find_plan(const TextSpan& text, bool eagerly) {
  if (text.length > k_max_length || text.string().size() > k_max_length) return nullptr;
  Entry& e = slot(text);
  if (!matches(e, text)) {
    if (!eagerly) return nullptr;
    assign(e, text);
  }
  e.seen = true;
  if (!e.planned) {
    e.plan = compile_plan(text);
    e.planned = true;
  }
  return e.plan.get();
}

void TextCache::assign(Entry& e, const TextSpan& text) {
  evict(e);
  e.owner = text.owner;
  e.from = text.from;
  e.length = text.length;
  e.version = text.string().version;
}

void TextCache::evict(Entry& e) {
  std::erase_if(retired_, [](const std::unique_ptr<DirectiveList>& p) { return p->active == 0; });
  if (e.list && e.list->active > 0) retired_.push_back(std::move(e.list));
  e.list.reset();
  if (e.plan && e.plan.get() == last_plan_.plan) last_plan_ = LastPlan{};
  e.plan.reset();
  e.listed = false;
  e.planned = false;
}

namespace {

struct ActiveList {
  const DirectiveList& list;
  explicit ActiveList(const DirectiveList& p) : list(p) { ++list.active; }
  ~ActiveList() { --list.active; }
  ActiveList(const ActiveList&) = delete;
  ActiveList& operator=(const ActiveList&) = delete;
};

}  // namespace

std::size_t run_directive_list(Run& run, const DirectiveList& list) {
  ActiveList in_use(list);
  const String& control = run.control;
  for (const DirectiveList::Op& op : list.ops) {
    // A program's own code changed the text in place, or the characters
    // recognised while collecting: interpret the rest. No program code runs
    // while a clause or body is collected, so the check at its start holds
    // for all of it.
    if (control.version != list.version || (op.opens_collection && !default_parameter_characters(run.m))) {
      run.pos = op.start;
      return run.scan();
    }
    switch (op.kind) {
      case DirectiveList::Op::Kind::literal:
        if (literal_output_runs_program(run.m)) {
          run.pos = op.start;
          return run.scan();
        }
        out_literal(run.m, control, run.base + op.start, op.length);
        break;
      case DirectiveList::Op::Kind::trailing_tilde: out_latin1(run.m, "~"); return run.arg_pos;
      case DirectiveList::Op::Kind::directive: {
        run.pos = op.pos;
        run.modifier = op.modifier;
        run.params.clear();
        for (std::uint32_t k = 0; k < op.param_count; ++k)
          run.params.push_back(list.params[op.first_param + k]);
        if (op.handler(run) == Next::stop) return run.arg_pos;
        break;
      }
    }
  }
  run.pos = run.control_length;
  return run.arg_pos;
}

}  // namespace tildefmt
