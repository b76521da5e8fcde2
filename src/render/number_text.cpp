// PLACEHOLDER: replaced by the real implementation.
#include "render/number_text.hpp"
#include "core/builtins.hpp"
#include "runtime/number.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt {
Value modifier_value(Modifier m) { switch (m) { case Modifier::none: return Value::boolean(false); case Modifier::at: return symbol("at"); case Modifier::colon: return symbol("colon"); case Modifier::colon_at: return symbol("colon-at"); } return Value(); }
Value num_to_str_padded(Module&, Modifier, const Value& n, std::span<const Value>, const Value&, std::string_view) { return number_to_string(n); }
Value call_num_to_str_padded(Module& m, Modifier mod, const Value& n, std::span<const Value> p, const Value& r, std::string_view pre) { return num_to_str_padded(m, mod, n, p, r, pre); }
namespace builtins { Value format_num_to_str_padded(Module&, Args) { throw Error("not yet implemented: num->str-padded"); } }
}
