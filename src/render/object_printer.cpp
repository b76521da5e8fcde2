// PLACEHOLDER: replaced by the real implementation.
#include "render/object_printer.hpp"
#include "core/builtins.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"
namespace tildefmt {
Value render_object(Module&, const Value& obj, bool slashify, bool) { if (obj.is_string() && !slashify) return obj; return make_string(slashify ? write_string(obj) : display_string(obj)); }
Value char_to_string(Module&, char32_t) { throw Error("not yet implemented: char->string"); }
Value call_obj_to_string(Module& m, const Value& obj, bool s, bool r) { return render_object(m, obj, s, r); }
namespace builtins {
Value format_char_to_string(Module& m, Args a) { return char_to_string(m, a[0].char_value()); }
Value obj_to_string(Module& m, Args a) { return render_object(m, a[0], false, false); }
}
}
