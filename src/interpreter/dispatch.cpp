#include <array>

#include "core/messages.hpp"
#include "interpreter/handlers.hpp"

namespace tildefmt {

namespace {

Next unknown_directive(Run& r) {
  r.positional_error(msg::unknown_control_character, {Value::character(r.char_at(r.pos - 1))});
}

// The map of the directive language: upper-cased directive character to
// handler, for codes 10 to 126; every other code is unknown.
struct DispatchTable {
  std::array<Handler, 127> entries{};

  DispatchTable() {
    using namespace handlers;
    entries.fill(unknown_directive);
    for (char c = '0'; c <= '9'; ++c) set(c, numeric_parameter);
    set('+', numeric_parameter);
    set('-', numeric_parameter);
    set(',', comma);
    set('V', v_parameter);
    set('#', hash_parameter);
    set('\'', quote_parameter);
    set(':', colon);
    set('@', at_sign);
    set('*', star);
    set('[', open_bracket);
    set(';', semicolon);
    set(']', close_bracket);
    set('{', open_brace);
    set('}', close_brace);
    set('^', caret);
    set('?', indirection);
    set('K', indirection);
    set('(', open_paren);
    set(')', close_paren);
    set('A', a_directive);
    set('S', s_directive);
    set('C', c_directive);
    set('P', p_directive);
    set('%', newlines);
    set('&', newlines);
    set('|', page);
    set('_', spaces);
    set('~', tildes);
    set('T', tabs);
    set('\n', tilde_newline);
    set('Y', y_directive);
    set('!', bang);
    set('D', d_directive);
    set('B', b_directive);
    set('O', o_directive);
    set('X', x_directive);
    set('R', r_directive);
    set('$', plain_number);
    set('E', plain_number);
    set('F', plain_number);
    set('G', plain_number);
  }

  void set(char c, Handler h) { entries[static_cast<unsigned char>(c)] = h; }
};

const DispatchTable k_table;

}  // namespace

Handler handler_for(char32_t c) {
  if (c < 10 || c > 126) return unknown_directive;
  return k_table.entries[c];
}

}  // namespace tildefmt
