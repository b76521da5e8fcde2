#pragma once

#include "core/module.hpp"

namespace tildefmt {

// `obj->string` with its options decoded into the two flags. Reads
// `format:custom-types` and `format:ascii-non-printable-charnames` through
// the module's globals and reaches `format:char->string` through its
// binding. A string rendered without slashify comes back as the very same
// object. Circular lists, pairs and vectors are written with datum labels
// at the node that closes the cycle (`#0=(1 . #0#)`); data of any depth is
// walked without C++ recursion.
Value render_object(Module& m, const Value& obj, bool slashify, bool readproof);

// The read syntax of a character (`format:char->string`), e.g. "#\\space".
Value char_to_string(Module& m, char32_t c);

// The option symbols of `obj->string`, recognised by identity.
const Value& slashify_option();
const Value& readproof_option();

// Calls `obj->string` through its global binding with the flags as option
// symbols (the direct path while the binding is the built-in one).
Value call_obj_to_string(Module& m, const Value& obj, bool slashify, bool readproof);

}  // namespace tildefmt
