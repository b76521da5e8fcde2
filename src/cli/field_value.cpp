#include "cli/field_value.hpp"

#include <cctype>

#include "cli/plain_integer.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt::cli {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digits(std::string_view s, std::size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// Decimal notation only: the reader would also take `#x1F`, `+inf.0` or a
// symbol, which in a field of text are words, not numbers.
bool looks_numeric(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t int_start = i;
  i = digits(s, i);
  bool have_digits = i > int_start;
  if (i < s.size() && s[i] == '/') {
    const std::size_t den = i + 1;
    return have_digits && digits(s, den) == s.size() && s.size() > den;
  }
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac = i + 1;
    i = digits(s, frac);
    have_digits = have_digits || i > frac;
  }
  if (!have_digits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exp = i;
    i = digits(s, i);
    if (i == exp) return false;
  }
  return i == s.size();
}

}  // namespace

Value field_value(std::string_view text, bool as_string) {
  if (!as_string && looks_numeric(text)) {
    if (const auto n = plain_integer(text)) return integer(*n);
    try {
      return read(text);
    } catch (const Error&) {
      // A number the reader refuses (a zero denominator, an exponent past
      // its bound) stays the text it is.
    }
  }
  return make_string(text);
}

void split_fields(std::string_view line, std::string_view separator, std::vector<std::string>& fields) {
  fields.clear();
  for (;;) {
    const std::size_t at = line.find(separator);
    fields.emplace_back(line.substr(0, at));
    if (at == std::string_view::npos) return;
    line.remove_prefix(at + separator.size());
  }
}

}  // namespace tildefmt::cli
