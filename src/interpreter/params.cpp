#include "core/messages.hpp"
#include "interpreter/handlers.hpp"
#include "runtime/chars.hpp"
#include "runtime/number.hpp"

namespace tildefmt::handlers {

namespace {

// Parameters come before modifiers.
void check_no_modifier(Run& r) {
  if (r.modifier != Modifier::none) r.positional_error(msg::misplaced_modifier);
}

Next append_parameter(Run& r, Value v) {
  r.params.push_back(std::move(v));
  r.param_filled = true;
  return Next::directive;
}

}  // namespace

Value numeric_parameter_value(const detail::String& text, std::size_t from, std::size_t to) {
  // The usual parameter, a sign and a few ASCII digits, is read in place.
  std::size_t first_digit = from;
  bool negative = false;
  if (first_digit < to && (text.at(first_digit) == U'+' || text.at(first_digit) == U'-')) {
    negative = text.at(first_digit++) == U'-';
  }
  if (first_digit < to && to - first_digit <= 18) {
    std::int64_t n = 0;
    std::size_t k = first_digit;
    for (; k < to && text.at(k) >= U'0' && text.at(k) <= U'9'; ++k) n = n * 10 + (text.at(k) - U'0');
    if (k == to) return Value::fixnum(negative ? -n : n);
  }
  std::string digits;
  for (std::size_t i = from; i < to; ++i) {
    char32_t c = text.at(i);
    // Only ASCII digits and signs make a number; other characters that the
    // host counts as numeric make the text unreadable, which is #f.
    digits.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return string_to_number(digits, 10);
}

Next numeric_parameter(Run& r) {
  check_no_modifier(r);
  std::size_t start = r.pos - 1;
  std::size_t end = r.pos;
  while (char_numeric(r.peek_control_char())) {
    r.next_char();
    ++end;
  }
  return append_parameter(r, numeric_parameter_value(r.control, r.base + start, r.base + end));
}

Next comma(Run& r) {
  check_no_modifier(r);
  if (r.param_filled) {
    r.param_filled = false;
  } else {
    r.params.push_back(Value::boolean(false));
  }
  return Next::directive;
}

Next v_parameter(Run& r) {
  check_no_modifier(r);
  return append_parameter(r, r.next_arg());
}

Next hash_parameter(Run& r) {
  check_no_modifier(r);
  return append_parameter(r, integer(static_cast<std::int64_t>(r.remaining_count())));
}

Next quote_parameter(Run& r) {
  check_no_modifier(r);
  char32_t c = r.next_char();
  return append_parameter(r, Value::fixnum(static_cast<std::int64_t>(c)));
}

Next colon(Run& r) {
  if (r.modifier != Modifier::none) r.positional_error(msg::illegal_colon_position);
  r.modifier = Modifier::colon;
  return Next::directive;
}

Next at_sign(Run& r) {
  switch (r.modifier) {
    case Modifier::none: r.modifier = Modifier::at; break;
    case Modifier::at: break;
    case Modifier::colon: r.modifier = Modifier::colon_at; break;
    case Modifier::colon_at: r.positional_error(msg::double_at);
  }
  return Next::directive;
}

}  // namespace tildefmt::handlers
