// PLACEHOLDER: replaced by the real implementation.
#include "interpreter/handlers.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt::handlers {
Next open_brace(Run&) { throw Error("not yet implemented: open_brace"); }
Next close_brace(Run&) { throw Error("not yet implemented: close_brace"); }
Next caret(Run&) { throw Error("not yet implemented: caret"); }
}
