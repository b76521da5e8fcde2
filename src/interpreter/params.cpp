// The value of a numeric parameter, which the shared directive reader
// hands over as a range of the control text.

#include "interpreter/handlers.hpp"
#include "runtime/number.hpp"

namespace tildefmt::handlers {

Value numeric_parameter_value(const detail::String& text, std::size_t from, std::size_t to) {
  // The usual parameter, a sign and a few ASCII digits, is read in place.
  auto at = [&text](std::size_t i) { return text.at(i); };
  if (detail::SmallNumber n = detail::small_number(at, from, to); n.ok) return Value::fixnum(n.value);
  std::string digits;
  for (std::size_t i = from; i < to; ++i) {
    char32_t c = text.at(i);
    // Only ASCII digits and signs make a number; other characters that the
    // host counts as numeric make the text unreadable, which is #f.
    digits.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return string_to_number(digits, 10);
}

}  // namespace tildefmt::handlers
