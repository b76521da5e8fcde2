// PLACEHOLDER: replaced by the real implementation.
#include "interpreter/handlers.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt::handlers {
Next a_directive(Run&) { throw Error("not yet implemented: a_directive"); }
Next s_directive(Run&) { throw Error("not yet implemented: s_directive"); }
Next c_directive(Run&) { throw Error("not yet implemented: c_directive"); }
Next p_directive(Run&) { throw Error("not yet implemented: p_directive"); }
Next y_directive(Run&) { throw Error("not yet implemented: y_directive"); }
Next bang(Run&) { throw Error("not yet implemented: bang"); }
Next newlines(Run&) { throw Error("not yet implemented: newlines"); }
Next page(Run&) { throw Error("not yet implemented: page"); }
Next spaces(Run&) { throw Error("not yet implemented: spaces"); }
Next tildes(Run&) { throw Error("not yet implemented: tildes"); }
Next tabs(Run&) { throw Error("not yet implemented: tabs"); }
Next tilde_newline(Run&) { throw Error("not yet implemented: tilde_newline"); }
}
