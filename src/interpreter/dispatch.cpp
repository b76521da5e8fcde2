#include <array>

#include "core/messages.hpp"
#include "interpreter/handlers.hpp"

namespace tildefmt {

namespace {

Next unknown_directive(Run& r) {
  r.positional_error(msg::unknown_control_character, {Value::character(r.char_at(r.pos - 1))});
}

// How each directive of the table runs: upper-cased directive character
// to handler, for codes 10 to 126. What each accepts is its row of
// detail::k_directive_table; the parameter and modifier characters are
// read by detail::read_directive and have no handler.
struct DispatchTable {
  std::array<Handler, detail::k_table_size> entries{};

  DispatchTable() {
    using namespace handlers;
    entries.fill(unknown_directive);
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

  // Every directive of the table has a handler, and nothing else has one.
  bool matches_directive_table() const {
    for (std::size_t c = 0; c < entries.size(); ++c) {
      bool runs = detail::k_directive_table[c].role == detail::Role::directive;
      if (runs != (entries[c] != unknown_directive)) return false;
    }
    return true;
  }
};

const DispatchTable k_table;

}  // namespace

Handler handler_for(char32_t c) {
  if (c >= detail::k_table_size) return unknown_directive;
  return k_table.entries[c];
}

bool dispatch_matches_directive_table() { return k_table.matches_directive_table(); }

}  // namespace tildefmt
