// PLACEHOLDER: replaced by the real implementation.
#include "core/builtins.hpp"
#include "runtime/object.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt::builtins {
namespace {
Value string_copy(Module&, Args a) {
  if (!a[0].is_string()) throw Error("string-copy: not a string");
  Value v = detail::new_string(); detail::as<detail::String>(v)->append(*detail::as<detail::String>(a[0])); return v;
}
}
const std::vector<BuiltinSpec>& host_procedures() {
  static const std::vector<BuiltinSpec> table = {{"string-copy", string_copy, 1, 1}};
  return table;
}
}
