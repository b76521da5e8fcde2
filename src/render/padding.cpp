// PLACEHOLDER: replaced by the real implementation.
#include "render/padding.hpp"
#include "render/object_printer.hpp"
#include "core/builtins.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt {
Value pad_str(const Value&, const Value&, const Value&, const Value&, const Value&, const Value&) { throw Error("not yet implemented: pad-str"); }
Value call_pad_str(Module&, const Value&, bool, bool, const Value&, const Value&, const Value&) { throw Error("not yet implemented: pad-str"); }
Value obj_to_str_padded(Module& m, bool, const Value& obj, bool s, bool r, std::span<const Value>) { return call_obj_to_string(m, obj, s, r); }
Value call_obj_to_str_padded(Module& m, bool p, const Value& obj, bool s, bool r, std::span<const Value> params) { return obj_to_str_padded(m, p, obj, s, r, params); }
namespace builtins {
Value format_pad_str(Module&, Args a) { return pad_str(a[0], a[1], a[2], a[3], a[4], a[5]); }
Value format_obj_to_str_padded(Module&, Args) { throw Error("not yet implemented: obj->str-padded"); }
}
}
