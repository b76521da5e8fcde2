/*
 * Writes padded text straight into the buffer that direct_buffer gives, or through a temporary
 * string when it gives none.
 */
#include "render/module_output.hpp"

namespace tildefmt {

void ModuleOutput::padded(std::string_view text, const PadPlan& plan) {
  detail::String s;
  s.append_latin1(text);
  padded(s, plan);
}

void ModuleOutput::padded(const detail::String& text, const PadPlan& plan) {
  if (detail::String* out = direct_buffer(m_, padded_length(text.size(), plan))) {
    write_padded(*out, text, plan);
    return;
  }
  // Joined first, so that a case conversion sees padding and text as a single piece.
  detail::String piece;
  write_padded(piece, text, plan);
  out_text(m_, piece, 0, piece.size());
}

}  // namespace tildefmt
