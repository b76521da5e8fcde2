// PLACEHOLDER: replaced by the real implementation.
#include "tildefmt/printer.hpp"
#include "tildefmt/error.hpp"
#include "runtime/number.hpp"
#include "runtime/object.hpp"
namespace tildefmt {
std::string display_string(const Value& v) { if (v.is_string()) return string_utf8(v); if (v.is_number()) return number_to_text(v); if (v.is_null()) return "()"; if (v.is_boolean()) return v.is_true() ? "#t" : "#f"; if (v.is_symbol()) return string_utf8(v); if (v.is_pair()) { std::string s = "("; Value p = v; bool first = true; while (p.is_pair()) { if (!first) s += " "; first = false; s += write_string(car(p)); p = cdr(p);} if (!p.is_null()) s += " . " + write_string(p); return s + ")"; } return "#<?>"; }
std::string write_string(const Value& v) { if (v.is_string()) return "\"" + string_utf8(v) + "\""; return display_string(v); }
}
