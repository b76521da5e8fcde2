// PLACEHOLDER: replaced by the real implementation.
#include "interpreter/handlers.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt::handlers {
Next d_directive(Run&) { throw Error("not yet implemented: d_directive"); }
Next b_directive(Run&) { throw Error("not yet implemented: b_directive"); }
Next o_directive(Run&) { throw Error("not yet implemented: o_directive"); }
Next x_directive(Run&) { throw Error("not yet implemented: x_directive"); }
Next r_directive(Run&) { throw Error("not yet implemented: r_directive"); }
Next plain_number(Run&) { throw Error("not yet implemented: plain_number"); }
}
