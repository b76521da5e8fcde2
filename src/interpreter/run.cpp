#include "interpreter/run.hpp"

#include <cstring>

#include "core/builtins.hpp"
#include "core/error.hpp"
#include "core/messages.hpp"
#include "core/output.hpp"
#include "interpreter/directive_list.hpp"
#include "interpreter/handlers.hpp"
#include "runtime/limits.hpp"
#include "runtime/list_walk.hpp"
#include "runtime/number.hpp"
#include "runtime/stack_guard.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {

using detail::String;

Value TextSpan::copy() const {
  Value v = detail::new_string(length);
  detail::as<String>(v)->append(string(), from, length);
  return v;
}

void Params::push_back(Value v) {
  if (size_ < k_inline) {
    inline_[size_] = std::move(v);
  } else {
    more_.push_back(std::move(v));
  }
  ++size_;
}

void Params::clear() noexcept {
  if (size_ == 0) return;
  for (std::size_t i = 0; i < size_ && i < k_inline; ++i) inline_[i] = Value();
  more_.clear();
  size_ = 0;
}

std::span<const Value> Params::span() {
  if (size_ <= k_inline) return {inline_.data(), size_};
  flat_.assign(inline_.begin(), inline_.end());
  flat_.insert(flat_.end(), more_.begin(), more_.end());
  return flat_;
}

Value Params::to_list() const {
  Value result = Value::null();
  for (std::size_t i = size_; i-- > 0;) result = cons((*this)[i], std::move(result));
  return result;
}

Run::Run(Module& module, const TextSpan& t, ArgList& a)
    : m(module), text(t), control(t.string()), base(t.from), control_length(t.length), args(a) {}

char32_t Run::next_char() {
  if (pos >= control_length) raise_format_error(m, msg::illegal_format_string);
  return char_at(pos++);
}

char32_t Run::peek_control_char() {
  if (pos >= control_length) raise_format_error(m, msg::illegal_format_string);
  return char_at(pos);
}

TextSpan Run::slice(std::size_t from, std::size_t to) const {
  return TextSpan{text.owner, base + from, to - from};
}

void Run::positional_error(const char* message, std::initializer_list<Value> message_args) {
  std::string full(message);
  full += msg::position_suffix;
  Value marked = detail::new_string(control_length + 3);
  auto* s = detail::as<String>(marked);
  s->append(control, base, pos);
  s->append_latin1(msg::position_marker);
  s->append(control, base + pos, control_length - pos);
  std::vector<Value> all(message_args);
  all.push_back(std::move(marked));
  m.diagnostic.position = pos;
  raise_format_error(m, full.c_str(), all);
}

bool Run::count_param() {
  if (params.empty()) return false;
  const Value& first = params[0];
  if (!is_integer(first) || is_negative(first) || params.size() != 1) {
    positional_error(msg::one_positive_integer);
  }
  return true;
}

std::size_t Run::count_value() const {
  const Value& first = params[0];
  if (first.is_fixnum()) return static_cast<std::size_t>(first.fixnum_value());
  // An inexact integer counts as its exact value. A count beyond what any
  // string can hold is passed on as the largest size, which the consumer
  // refuses before allocating.
  if (first.has_kind(detail::ObjectKind::flonum)) {
    double d = detail::as<detail::Flonum>(first)->d;
    return d < 18446744073709551615.0 ? static_cast<std::size_t>(d) : SIZE_MAX;
  }
  if (auto v = exact_integer_value(first)) return static_cast<std::size_t>(*v);
  return SIZE_MAX;
}

Value Run::next_arg() {
  if (arg_pos >= args.size()) raise_format_error(m, msg::missing_argument);
  ++arg_pos;
  return args.at(arg_pos - 1);
}

void Run::previous_arg() {
  if (arg_pos == 0) raise_format_error(m, msg::missing_backward_argument);
  --arg_pos;
}

// Past the end of the list (after ~n@*) there are no remaining arguments:
// the empty list, and the end-of-call check reports the missing ones.
Value Run::remaining_args() {
  if (arg_pos >= args.size()) return Value::null();
  return args.tail(arg_pos);
}

std::size_t Run::remaining_count() const { return arg_pos >= args.size() ? 0 : args.size() - arg_pos; }

void Run::advance_arg_pos(std::size_t n) { arg_pos = (n > SIZE_MAX - arg_pos) ? SIZE_MAX : arg_pos + n; }

namespace {

// Membership of a directive character in the characters recognised while
// a clause or body is collected: the fixed ones, then the current value of
// `format:parameter-characters`.
bool recognised_in_collection(Module& m, char32_t c, std::u32string_view fixed) {
  if (fixed.find(c) != std::u32string_view::npos) return true;
  Value chr = Value::character(c);
  ListWalk walk = walk_list(&m.global(Global::parameter_characters),
                            [&chr](const Value& e) { return e.bits() == chr.bits(); });
  switch (walk.end) {
    case ListEnd::stopped: return true;
    case ListEnd::proper: return false;
    case ListEnd::circular: throw Error("append: format:parameter-characters is a circular list");
    case ListEnd::improper: break;
  }
  throw Error("append: format:parameter-characters is not a list");
}

// The index of the next tilde in [from, to) of `s`, or `to`.
std::size_t find_tilde(const String& s, std::size_t from, std::size_t to) {
  if (!s.is_wide) {
    const char* data = s.narrow.data();
    const void* hit = std::memchr(data + from, '~', to - from);
    return hit == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(hit) - data);
  }
  while (from < to && s.wide[from] != U'~') ++from;
  return from;
}

}  // namespace

Run::~Run() {
  if (entered_) --m.depth.run;
}

void Run::enter() {
  ++m.depth.run;
  entered_ = true;
  if (m.depth.run > limits::k_max_run_depth || detail::stack_low())
    raise_format_error(m, msg::nesting_too_deep);
  if (++m.budget.runs > m.budget.run_limit) raise_format_error(m, msg::too_many_runs);
  // The run reads its whole text (the scan; a compiled form is charged the same).
  m.budget.work += limits::k_run_work + limits::k_text_work * control_length;
  if (m.budget.work > m.budget.work_limit) raise_format_error(m, msg::too_much_work);
}

std::size_t Run::execute() {
  enter();
  return scan();
}

std::size_t Run::scan() {
  while (true) {
    // Literal text up to the next tilde; written only outside a body being
    // collected.
    if (cond_depth == 0 && iter_depth == 0 && literal_output_runs_program(m)) {
      for (char32_t c; pos < control_length && (c = char_at(pos)) != U'~'; ++pos) out_char(m, c);
    } else {
      std::size_t start = pos;
      pos = find_tilde(control, base + pos, base + control_length) - base;
      if (cond_depth == 0 && iter_depth == 0) out_literal(m, control, base + start, pos - start);
    }
    if (pos >= control_length) return arg_pos;
    ++pos;
    modifier = Modifier::none;
    params.clear();
    if (directive() == Next::stop) return arg_pos;
  }
}

void Run::add_parameter(const detail::ParamToken& t) {
  switch (t.kind) {
    case detail::ParamKind::number:
      params.push_back(handlers::numeric_parameter_value(control, base + t.from, base + t.to));
      break;
    case detail::ParamKind::omitted: params.push_back(Value::boolean(false)); break;
    case detail::ParamKind::argument: params.push_back(next_arg()); break;
    case detail::ParamKind::remaining:
      params.push_back(integer(static_cast<std::int64_t>(remaining_count())));
      break;
    case detail::ParamKind::character:
      params.push_back(Value::fixnum(static_cast<std::int64_t>(t.code)));
      break;
  }
}

// Reads the directive at `pos`, just past its tilde, with the reader every
// face shares, and runs it. Parameters are read into `params` as they come,
// so a `v` takes its argument where it is written.
Next Run::directive() {
  auto at = [this](std::size_t i) { return char_at(i); };
  auto where = cond_depth > 0   ? detail::Collecting::clause
               : iter_depth > 0 ? detail::Collecting::body
                                : detail::Collecting::no;
  auto recognised = [this, where](char32_t c) {
    return recognised_in_collection(
        m, c, where == detail::Collecting::clause ? detail::k_clause_characters : detail::k_body_characters);
  };
  auto add = [this](const detail::ParamToken& t) { add_parameter(t); };
  detail::DirectiveRead read = detail::read_directive(at, control_length, pos, where, recognised, add);
  pos = read.pos;
  switch (read.end) {
    case detail::ReadEnd::directive: break;
    case detail::ReadEnd::cut_off: out_latin1(m, "~"); return Next::stop;
    case detail::ReadEnd::given_up: return Next::text;
    case detail::ReadEnd::needs_character: raise_format_error(m, msg::illegal_format_string);
    case detail::ReadEnd::misplaced_modifier: positional_error(msg::misplaced_modifier);
    case detail::ReadEnd::illegal_colon: positional_error(msg::illegal_colon_position);
    case detail::ReadEnd::double_at: positional_error(msg::double_at);
  }
  modifier = read.modifier;
  return handler_for(read.upper)(*this);
}

namespace {

// Runs `text` with the built-in interpreter: its compiled form when it has
// one (and compiled forms are in use), otherwise the scan.
std::size_t run_builtin(Module& m, const TextSpan& text, ArgList& args) {
  Run run(m, text, args);
  const DirectiveList* list = m.uses_text_cache() ? m.text_cache().find(text, m.compile_eagerly) : nullptr;
  run.enter();
  return list != nullptr ? run_directive_list(run, *list) : run.scan();
}

}  // namespace

std::size_t run_nested(Module& m, const TextSpan& text, ArgList& args) {
  if (m.holds_builtin(Global::format_work)) return run_builtin(m, text, args);
  return run_nested(m, text.copy(), args);
}

namespace {

std::size_t count_result(const Value& v) {
  if (auto n = exact_integer_value(v); n && *n >= 0) return static_cast<std::size_t>(*n);
  if (is_exact_integer(v) && !is_negative(v)) return SIZE_MAX;
  throw Error("format:format-work: returned " + write_string(v) + ", not an argument count");
}

}  // namespace

std::size_t run_nested(Module& m, const Value& control, ArgList& args) {
  if (m.holds_builtin(Global::format_work)) {
    if (!control.is_string()) throw Error("string-length: not a string");
    TextSpan text{control, 0, detail::as<String>(control)->size()};
    return run_builtin(m, text, args);
  }
  return count_result(m.apply(m.global(Global::format_work), {control, args.head()}));
}

namespace builtins {

Value format_format_work(Module& m, Args a) {
  if (!a[0].is_string()) throw Error("string-length: not a string");
  ArgList args = ArgList::of(a[1]);
  TextSpan text{a[0], 0, detail::as<String>(a[0])->size()};
  Run run(m, text, args);
  return integer(static_cast<std::int64_t>(run.execute()));
}

}  // namespace builtins
}  // namespace tildefmt
