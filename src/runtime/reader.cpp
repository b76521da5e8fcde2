// PLACEHOLDER: replaced by the real implementation.
#include "tildefmt/printer.hpp"
#include "tildefmt/error.hpp"
namespace tildefmt { Value read(std::string_view) { throw Error("not yet implemented: read"); } }
