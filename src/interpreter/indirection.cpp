// PLACEHOLDER: replaced by the real implementation.
#include "interpreter/handlers.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt::handlers {
Next indirection(Run&) { throw Error("not yet implemented: indirection"); }
Next open_paren(Run&) { throw Error("not yet implemented: open_paren"); }
Next close_paren(Run&) { throw Error("not yet implemented: close_paren"); }
}
