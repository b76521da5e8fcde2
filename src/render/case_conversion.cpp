// The string case conversions `string-upcase`, `string-downcase`,
// `string-capitalize` and `string-capitalize-first`. Each piece of output
// is converted on its own, so the capitalising forms start a fresh word
// scan with every piece.

#include "render/case_conversion.hpp"

#include <string>

#include "core/builtins.hpp"
#include "runtime/chars.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {

void append_converted(detail::String& out, const detail::String& in, std::size_t from, std::size_t count,
                      CaseConversion conversion) {
  const std::size_t end = from + count;
  switch (conversion) {
    case CaseConversion::upcase:
      for (std::size_t i = from; i < end; ++i) out.push_back(char_upcase(in.at(i)));
      return;
    case CaseConversion::downcase:
      for (std::size_t i = from; i < end; ++i) out.push_back(char_downcase(in.at(i)));
      return;
    case CaseConversion::capitalize:
    case CaseConversion::capitalize_first: {
      // Only a non-letter ends a word; under capitalize-first nothing does,
      // so only the first letter of the piece is raised.
      const bool words = conversion == CaseConversion::capitalize;
      bool in_word = false;
      for (std::size_t i = from; i < end; ++i) {
        char32_t c = in.at(i);
        if (char_alphabetic(c)) {
          out.push_back(in_word ? char_downcase(c) : char_upcase(c));
          in_word = true;
        } else {
          out.push_back(c);
          if (words) in_word = false;
        }
      }
      return;
    }
  }
}

Value convert_case(const detail::String& in, CaseConversion conversion) {
  Value result = detail::new_string(in.size());
  append_converted(*detail::as<detail::String>(result), in, 0, in.size(), conversion);
  return result;
}

namespace builtins {

namespace {

Value convert_argument(const char* who, Args a, CaseConversion conversion) {
  if (!a[0].is_string()) throw Error(std::string(who) + ": not a string: " + write_string(a[0]));
  return convert_case(*detail::as<detail::String>(a[0]), conversion);
}

}  // namespace

Value string_upcase(Module&, Args a) { return convert_argument("string-upcase", a, CaseConversion::upcase); }
Value string_downcase(Module&, Args a) {
  return convert_argument("string-downcase", a, CaseConversion::downcase);
}
Value string_capitalize(Module&, Args a) {
  return convert_argument("string-capitalize", a, CaseConversion::capitalize);
}
Value string_capitalize_first(Module&, Args a) {
  return convert_argument("string-capitalize-first", a, CaseConversion::capitalize_first);
}

}  // namespace builtins
}  // namespace tildefmt
