// The string case conversions `string-upcase`, `string-downcase`,
// `string-capitalize` and `string-capitalize-first`, as built-ins of the
// module; the conversion itself is the host's (runtime/string_case.hpp).

#include <string>

#include "core/builtins.hpp"
#include "runtime/string_case.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt {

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
