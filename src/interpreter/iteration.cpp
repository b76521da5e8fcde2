// The iteration directives ~{ ~} and the escape ~^. The opening directive
// records where the body starts; the closing directive cuts the body out as
// a view of the control text and runs it once per pass, each pass a nested
// run on its own argument list.

#include <cstdint>
#include <optional>
#include <variant>

#include "core/messages.hpp"
#include "interpreter/handlers.hpp"
#include "interpreter/pass_loop.hpp"
#include "runtime/list_walk.hpp"
#include "runtime/number.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt::handlers {

namespace {

// The pass limit as a size; a count beyond any size is no limit at all.
std::size_t pass_limit(const Value& count) {
  if (count.is_fixnum()) return static_cast<std::size_t>(count.fixnum_value());
  if (is_exact(count)) return SIZE_MAX;
  double d = detail::as<detail::Flonum>(count)->d;
  return d >= static_cast<double>(SIZE_MAX) ? SIZE_MAX : static_cast<std::size_t>(d);
}

[[noreturn]] void list_changed() { throw Error("list-tail: the list was changed during the iteration"); }

// The body of every pass: a view of the control text, or a control string
// taken from the arguments when the body is empty.
class Body {
 public:
  explicit Body(TextSpan span) : text_(std::move(span)) {}
  explicit Body(Value control) : text_(std::move(control)) {}

  std::size_t run(Module& m, ArgList& args) const {
    return std::visit([&](const auto& t) { return run_nested(m, t, args); }, text_);
  }

 private:
  std::variant<TextSpan, Value> text_;
};

// Passes over tails of `list` (length n): each pass starts where the
// previous one stopped. The cursor only moves forward, by what each pass
// used, so a long list costs one walk in all. Returns the position reached.
std::size_t run_tails(Run& r, const Body& body, Value list, std::size_t n, std::size_t limit,
                      bool idle_only) {
  std::size_t p = 0;
  Value tail = std::move(list);
  run_passes(
      limit, idle_only, [&] { return p < n; },
      [&]() -> std::optional<std::size_t> {
        ArgList pass(tail, n - p);
        std::size_t used = body.run(r.m, pass);
        std::size_t step = used < n - p ? used : n - p;
        for (std::size_t k = 0; k < step; ++k) {
          if (!tail.is_pair()) list_changed();
          Value next = detail::as<detail::Pair>(tail)->cdr;
          tail = std::move(next);
        }
        p = used > SIZE_MAX - p ? SIZE_MAX : p + used;
        return used;
      });
  return p;
}

// One pass per element of `list` (length n), each on that element as its
// argument list; an element that is not a list is reported when its pass
// is due. Returns the number of passes done.
std::size_t run_sublists(Run& r, const Body& body, Value list, std::size_t n, std::size_t limit,
                         const char* not_a_list) {
  std::size_t i = 0;
  Value rest = std::move(list);
  run_passes(
      limit, false, [&] { return i < n; },
      [&]() -> std::optional<std::size_t> {
        if (!rest.is_pair()) list_changed();
        const auto* pair = detail::as<detail::Pair>(rest);
        Value element = pair->car;
        Value next = pair->cdr;
        std::size_t length = proper_list_length(element);
        if (length == SIZE_MAX) r.positional_error(not_a_list);
        ArgList pass(std::move(element), length);
        body.run(r.m, pass);
        rest = std::move(next);
        ++i;
        return length;
      });
  return i;
}

// The list argument of ~{ and ~:{.
Value list_argument(Run& r, std::size_t& n) {
  Value list = r.next_arg();
  n = proper_list_length(list);
  if (n == SIZE_MAX) r.positional_error(msg::expected_list);
  return list;
}

// The caret's comparison of its one, two or three parameters.
bool parameters_end_run(Run& r) {
  std::size_t count = r.params.size();
  if (count > 3) r.positional_error(msg::too_much_parameters);
  for (std::size_t i = 0; i < count; ++i) {
    if (!r.params[i].is_number()) r.positional_error(msg::caret_not_numeric);
  }
  const Value& p1 = r.params[0];
  if (count == 1) return is_zero(p1);
  const Value& p2 = r.params[1];
  if (count == 2) return numbers_equal(p1, p2);
  return compare_numbers(p1, p2) <= 0 && compare_numbers(p2, r.params[2]) <= 0;
}

Next end_run(Run& r) {
  r.pos = r.control_length;
  return Next::stop;
}

}  // namespace

Next open_brace(Run& r) {
  if (++r.iter_depth > 1) return Next::text;
  r.iter_start = r.pos;
  switch (r.modifier) {
    case Modifier::none: r.iter_type = IterType::list; break;
    case Modifier::colon: r.iter_type = IterType::sublists; break;
    case Modifier::at: r.iter_type = IterType::rest_args; break;
    case Modifier::colon_at: r.iter_type = IterType::rest_sublists; break;
  }
  r.max_iterations = r.count_param() ? r.params[0] : Value::boolean(false);
  r.idle_pass_limit = false;
  return Next::text;
}

Next close_brace(Run& r) {
  if (r.iter_depth == 0) r.positional_error(msg::missing_open_brace);
  --r.iter_depth;
  bool colon = r.modifier == Modifier::colon;
  if (r.modifier == Modifier::at || r.modifier == Modifier::colon_at)
    r.positional_error(msg::illegal_modifier);
  // A nested closing directive fills in the limit too, so an inner `~:}`
  // limits an outer iteration that has no count to one pass.
  if (r.max_iterations.is_false()) {
    r.max_iterations = integer(colon ? 1 : static_cast<std::int64_t>(k_default_idle_passes));
    r.idle_pass_limit = !colon;
  }
  if (!r.params.empty()) r.positional_error(msg::brace_close_parameter);
  if (r.iter_depth != 0) return Next::text;

  // With no parameters the closing directive is exactly "~}" or "~:}".
  TextSpan span = r.slice(r.iter_start, r.pos - (colon ? 3 : 2));
  Body body = span.length == 0 ? Body(r.next_arg()) : Body(span);
  std::size_t limit = pass_limit(r.max_iterations);
  // The default limit leaves a loop that consumes its list alone; one pass
  // per element always ends.
  bool idle_only = r.idle_pass_limit;
  std::size_t n = 0;
  switch (r.iter_type) {
    case IterType::list: {
      Value list = list_argument(r, n);
      run_tails(r, body, std::move(list), n, limit, idle_only);
      break;
    }
    case IterType::sublists: {
      Value list = list_argument(r, n);
      run_sublists(r, body, std::move(list), n, sublist_pass_limit(limit, idle_only),
                   msg::expected_list_of_lists);
      break;
    }
    case IterType::rest_args:
      n = r.remaining_count();
      r.advance_arg_pos(run_tails(r, body, r.remaining_args(), n, limit, idle_only));
      break;
    case IterType::rest_sublists:
      n = r.remaining_count();
      r.advance_arg_pos(run_sublists(r, body, r.remaining_args(), n, sublist_pass_limit(limit, idle_only),
                                     msg::expected_list_arguments));
      break;
    case IterType::none: break;
  }
  return Next::text;
}

Next caret(Run& r) {
  if (!r.params.empty()) return parameters_end_run(r) ? end_run(r) : Next::text;
  if (!r.m.global(Global::case_conversion).is_false()) {
    // The rest of the output up to `~)` is copied unconverted; nothing ends.
    r.m.set_global(Global::case_conversion, r.m.host_string_copy());
    return Next::text;
  }
  // While a body or clause is collected the escape acts only when it runs.
  if (r.iter_depth == 1 || r.cond_depth == 1) return Next::text;
  return r.arg_pos >= r.args.size() ? end_run(r) : Next::text;
}

}  // namespace tildefmt::handlers
