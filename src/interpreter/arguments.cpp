/*
 * Carries out the star directive, which writes nothing and only changes which argument later
 * directives take.
 */
#include "core/messages.hpp"
#include "interpreter/handlers.hpp"

namespace tildefmt::handlers {

// ~* skips arguments, ~:* backs up, ~@* jumps to an absolute position.
Next star(Run& r) {
  if (r.modifier == Modifier::colon_at) r.positional_error(msg::illegal_star_modifier);
  bool counted = r.count_param();
  std::size_t n = counted ? r.count_value() : 1;
  switch (r.modifier) {
    case Modifier::none:
      for (std::size_t i = 0; i < n; ++i) r.next_arg();
      break;
    case Modifier::colon:
      for (std::size_t i = 0; i < n; ++i) r.previous_arg();
      break;
    // Without a count this goes to position 0, not to the 1 that `n` then holds.
    case Modifier::at: r.arg_pos = counted ? n : 0; break;
    case Modifier::colon_at: break;
  }
  return Next::text;
}

}  // namespace tildefmt::handlers
