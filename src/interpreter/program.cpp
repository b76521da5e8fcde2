/*
 * Turns a control text into a flat list of operations, so that later runs of it need no character
 * scan. A text is normally compiled at its second lookup, and one that cannot be compiled is
 * cached as null. Execution replays the operations on a Run, filling the position, modifier and
 * parameters that handlers read, and hands over to Run::scan when the text has changed or literal
 * output must go through a program.
 */
#include "interpreter/program.hpp"

#include <string_view>

#include "core/output.hpp"
#include "interpreter/handlers.hpp"
#include "runtime/chars.hpp"

namespace tildefmt {

namespace {

using detail::String;

// Directives whose handler depends on nothing of the scan but the position,
// modifier and parameters it hands over.
bool compilable(char32_t c) {
  static constexpr std::u32string_view k_directives = U"ASCPY!%&|_~TDBOXR$EFG*^?K()";
  return k_directives.find(c) != std::u32string_view::npos;
}

bool starts_number(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-'; }

}  // namespace

std::unique_ptr<Program> compile_program(const TextSpan& text) {
  const String& s = text.string();
  const std::size_t base = text.from;
  const std::size_t length = text.length;
  auto at = [&](std::size_t i) { return s.at(base + i); };
  auto program = std::make_unique<Program>();
  program->version = s.version;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    while (i < length && at(i) != U'~') ++i;
    if (i > start)
      program->ops.push_back({Program::Op::Kind::literal, Modifier::none, nullptr, start, i - start});
    if (i >= length) return program;
    std::size_t tilde = i++;
    Modifier modifier = Modifier::none;
    auto first = static_cast<std::uint32_t>(program->params.size());
    // Tells whether a value was read since the last comma. In "~,5D" the comma finds none and
    // stores #f, giving #f and 5; in "~5,D" the closing comma adds nothing, giving just 5.
    bool filled = false;
    while (true) {
      if (i >= length) {
        // A directive cut off by the end of the text writes a tilde.
        program->ops.push_back({Program::Op::Kind::trailing_tilde, Modifier::none, nullptr, tilde});
        return program;
      }
      char32_t c = char_upcase(at(i++));
      bool parameter = starts_number(c) || c == U',' || c == U'\'' || c == U'V' || c == U'#';
      if (parameter && modifier != Modifier::none) return nullptr;  // misplaced modifier
      if (starts_number(c)) {
        std::size_t from = i - 1;
        while (true) {
          // A number that reaches the end of the text gives up, unlike the cut-off case above.
          if (i >= length) return nullptr;  // illegal format string
          if (!char_numeric(at(i))) break;
          ++i;
        }
        program->params.push_back(handlers::numeric_parameter_value(s, base + from, base + i));
        filled = true;
      } else if (c == U',') {
        if (!filled) program->params.push_back(Value::boolean(false));
        filled = false;
      } else if (c == U'\'') {
        if (i >= length) return nullptr;
        program->params.push_back(Value::fixnum(static_cast<std::int64_t>(at(i++))));
        filled = true;
      } else if (c == U'V' || c == U'#') {
        return nullptr;  // reads the arguments while the directive is read
      } else if (c == U':') {
        // The colon has to come first: "~:@" becomes colon_at, while "~@:" has no compiled form.
        if (modifier != Modifier::none) return nullptr;
        modifier = Modifier::colon;
      } else if (c == U'@') {
        if (modifier == Modifier::colon_at) return nullptr;
        modifier = modifier == Modifier::colon ? Modifier::colon_at : Modifier::at;
      } else if (compilable(c)) {
        auto count = static_cast<std::uint32_t>(program->params.size() - first);
        // Positions are relative to the span. "ab~5D" yields a literal at 0 of length 2, then a
        // directive with start 2 (its tilde) and pos 5 (just past the D).
        program->ops.push_back(
            {Program::Op::Kind::directive, modifier, handler_for(c), tilde, 0, i, first, count});
        break;
      } else {
        return nullptr;
      }
    }
  }
}

const Program* ProgramCache::find(const TextSpan& text, bool eagerly) {
  if (text.length > k_max_length || text.string().size() > k_max_length) return nullptr;
  std::uint32_t version = text.string().version;
  // The same text again (the body of an iteration, pass after pass).
  if (last_ != nullptr && eq(last_->owner, text.owner) && last_->from == text.from &&
      last_->length == text.length && last_->version == version && last_->seen) {
    // May be null, which remembers that this text cannot be compiled.
    return last_->program.get();
  }
  // Each hash selects one slot; a collision merely replaces the entry, because the full key is
  // compared below.
  std::size_t h = (text.owner.bits() >> 4) ^ (text.from * 0x9E3779B97F4A7C15ULL) ^ text.length;
  Entry& e = entries_[(h ^ (h >> 17)) % k_entries];
  last_ = &e;
  if (eq(e.owner, text.owner) && e.from == text.from && e.length == text.length && e.version == version) {
    // Second sighting: the text is likely to recur, so compiling it now pays off.
    if (!e.seen) {
      e.seen = true;
      evict(e);
      e.program = compile_program(text);
    }
    return e.program.get();
  }
  evict(e);
  e.owner = text.owner;
  e.from = text.from;
  e.length = text.length;
  e.version = version;
  e.seen = eagerly;
  e.program = eagerly ? compile_program(text) : nullptr;
  return e.program.get();
}

// A handler can look up other texts while its own program is still running, so a program in use
// moves to retired_ instead of being destroyed. A later eviction frees it once active is back to
// zero.
void ProgramCache::evict(Entry& e) {
  std::erase_if(retired_, [](const std::unique_ptr<Program>& p) { return p->active == 0; });
  if (e.program && e.program->active > 0) retired_.push_back(std::move(e.program));
  e.program.reset();
}

namespace {

// Holds the active count up for one execution, also when a handler throws. Copying is disabled
// because a copy would decrement twice.
struct ActiveProgram {
  const Program& program;
  explicit ActiveProgram(const Program& p) : program(p) { ++program.active; }
  ~ActiveProgram() { --program.active; }
  ActiveProgram(const ActiveProgram&) = delete;
  ActiveProgram& operator=(const ActiveProgram&) = delete;
};

}  // namespace

std::size_t execute_program(Run& run, const Program& program) {
  ActiveProgram in_use(program);
  const String& control = run.control;
  for (const Program::Op& op : program.ops) {
    // A program's own code changed the text in place: interpret the rest.
    if (control.version != program.version) {
      // start is the literal's first character or the directive's tilde, so the scan resumes
      // exactly where the finished operations ended.
      run.pos = op.start;
      return run.scan();
    }
    switch (op.kind) {
      case Program::Op::Kind::literal:
        if (literal_output_runs_program(run.m)) {
          run.pos = op.start;
          return run.scan();
        }
        out_literal(run.m, control, run.base + op.start, op.length);
        break;
      case Program::Op::Kind::trailing_tilde: out_latin1(run.m, "~"); return run.arg_pos;
      case Program::Op::Kind::directive: {
        // Handlers expect the state the scan leaves: pos just past the directive character.
        run.pos = op.pos;
        run.modifier = op.modifier;
        run.params.clear();
        for (std::uint32_t k = 0; k < op.param_count; ++k)
          run.params.push_back(program.params[op.first_param + k]);
        if (op.handler(run) == Next::stop) return run.arg_pos;
        break;
      }
    }
  }
  // Literals do not move pos, so it is set to the end here, where a completed scan leaves it.
  run.pos = run.control_length;
  return run.arg_pos;
}

}  // namespace tildefmt
