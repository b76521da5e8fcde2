// PLACEHOLDER: replaced by the real implementation.
#include "interpreter/handlers.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt::handlers {
Next open_bracket(Run&) { throw Error("not yet implemented: open_bracket"); }
Next semicolon(Run&) { throw Error("not yet implemented: semicolon"); }
Next close_bracket(Run&) { throw Error("not yet implemented: close_bracket"); }
}
