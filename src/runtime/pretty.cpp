// PLACEHOLDER: replaced by the real implementation.
#include "tildefmt/printer.hpp"
namespace tildefmt { std::string pretty_string(const Value& v) { return write_string(v) + "\n"; } }
