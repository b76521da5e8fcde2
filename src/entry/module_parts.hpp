#pragma once

// The parts the entry gives every Module it assembles: the module's
// procedures from the layers above core, and the interpreter's maker of
// the text cache.

#include "core/module.hpp"

namespace tildefmt {

const ModuleParts& module_parts();

}  // namespace tildefmt
