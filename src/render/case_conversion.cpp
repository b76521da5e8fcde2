// PLACEHOLDER: replaced by the real implementation.
#include "render/case_conversion.hpp"
#include "core/builtins.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt {
void append_converted(detail::String& out, const detail::String& in, std::size_t from, std::size_t count, CaseConversion) { out.append(in, from, count); }
Value convert_case(const detail::String&, CaseConversion) { throw Error("not yet implemented: case conversion"); }
namespace builtins {
Value string_upcase(Module&, Args) { throw Error("not yet implemented"); }
Value string_downcase(Module&, Args) { throw Error("not yet implemented"); }
Value string_capitalize(Module&, Args) { throw Error("not yet implemented"); }
Value string_capitalize_first(Module&, Args) { throw Error("not yet implemented"); }
}
}
