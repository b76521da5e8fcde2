#pragma once

// The directive handlers, by family. Each is entered with `pos` just past
// its directive character, `modifier` and `params` read, and returns how
// the scan goes on.

#include "interpreter/run.hpp"

namespace tildefmt::handlers {

// params.cpp: the value of the numeric parameter written in [from, to)
// of `text` (parameters and modifiers are read by detail::read_directive)
Value numeric_parameter_value(const detail::String& text, std::size_t from, std::size_t to);
// arguments.cpp
Next star(Run& r);
// conditional.cpp
Next open_bracket(Run& r);
Next semicolon(Run& r);
Next close_bracket(Run& r);
// iteration.cpp
Next open_brace(Run& r);
Next close_brace(Run& r);
Next caret(Run& r);
// indirection.cpp: ~? ~K ~( ~)
Next indirection(Run& r);
Next open_paren(Run& r);
Next close_paren(Run& r);
// text.cpp
Next a_directive(Run& r);
Next s_directive(Run& r);
Next c_directive(Run& r);
Next p_directive(Run& r);
Next y_directive(Run& r);
Next bang(Run& r);
Next newlines(Run& r);
Next page(Run& r);
Next spaces(Run& r);
Next tildes(Run& r);
Next tabs(Run& r);
Next tilde_newline(Run& r);
// number.cpp
Next d_directive(Run& r);
Next b_directive(Run& r);
Next o_directive(Run& r);
Next x_directive(Run& r);
Next r_directive(Run& r);
Next plain_number(Run& r);  // ~$ ~E ~F ~G

}  // namespace tildefmt::handlers
