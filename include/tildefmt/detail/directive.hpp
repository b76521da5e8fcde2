#pragma once

// The description of the directive language that every face shares: the
// table of directive characters and the reader of one directive (its
// parameters, modifiers and character). The interpreter's scan, the
// compiler of control texts and the checker of control strings all read
// directives through `read_directive`, so they cannot disagree on the
// syntax. Everything here is constexpr: it runs at compile time too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tildefmt {

// The modifier of a directive. As a Scheme value: #f, at, colon, colon-at.
enum class Modifier : unsigned char { none, at, colon, colon_at };

namespace detail {

// The upper case of a directive character, as the interpreter dispatches
// it. Only ASCII letters and the two letters whose upper case is ASCII
// (dotless i and long s) matter: every other character is unknown to the
// table whatever its case.
constexpr char32_t directive_upcase(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c == 0x131) return U'I';
  if (c == 0x17F) return U'S';
  return c;
}

// The decimal digits of Unicode (category Nd), which a numeric parameter
// may hold: each range is one script's ten digits (one range of fifty for
// the mathematical digits).
inline constexpr std::array<std::array<char32_t, 2>, 63> k_decimal_digit_ranges{{
    {0x660, 0x669},     {0x6F0, 0x6F9},     {0x7C0, 0x7C9},     {0x966, 0x96F},     {0x9E6, 0x9EF},
    {0xA66, 0xA6F},     {0xAE6, 0xAEF},     {0xB66, 0xB6F},     {0xBE6, 0xBEF},     {0xC66, 0xC6F},
    {0xCE6, 0xCEF},     {0xD66, 0xD6F},     {0xDE6, 0xDEF},     {0xE50, 0xE59},     {0xED0, 0xED9},
    {0xF20, 0xF29},     {0x1040, 0x1049},   {0x1090, 0x1099},   {0x17E0, 0x17E9},   {0x1810, 0x1819},
    {0x1946, 0x194F},   {0x19D0, 0x19D9},   {0x1A80, 0x1A89},   {0x1A90, 0x1A99},   {0x1B50, 0x1B59},
    {0x1BB0, 0x1BB9},   {0x1C40, 0x1C49},   {0x1C50, 0x1C59},   {0xA620, 0xA629},   {0xA8D0, 0xA8D9},
    {0xA900, 0xA909},   {0xA9D0, 0xA9D9},   {0xA9F0, 0xA9F9},   {0xAA50, 0xAA59},   {0xABF0, 0xABF9},
    {0xFF10, 0xFF19},   {0x104A0, 0x104A9}, {0x10D30, 0x10D39}, {0x11066, 0x1106F}, {0x110F0, 0x110F9},
    {0x11136, 0x1113F}, {0x111D0, 0x111D9}, {0x112F0, 0x112F9}, {0x11450, 0x11459}, {0x114D0, 0x114D9},
    {0x11650, 0x11659}, {0x116C0, 0x116C9}, {0x11730, 0x11739}, {0x118E0, 0x118E9}, {0x11950, 0x11959},
    {0x11C50, 0x11C59}, {0x11D50, 0x11D59}, {0x11DA0, 0x11DA9}, {0x11F50, 0x11F59}, {0x16A60, 0x16A69},
    {0x16AC0, 0x16AC9}, {0x16B50, 0x16B59}, {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149}, {0x1E2F0, 0x1E2F9},
    {0x1E4F0, 0x1E4F9}, {0x1E950, 0x1E959}, {0x1FBF0, 0x1FBF9},
}};

// Whether a numeric parameter goes on with `c` (the host's char-numeric?).
constexpr bool directive_numeric(char32_t c) {
  if (c < 0x80) return c >= U'0' && c <= U'9';
  for (const auto& r : k_decimal_digit_ranges) {
    if (c < r[0]) return false;
    if (c <= r[1]) return true;
  }
  return false;
}

// `format:parameter-characters` as loaded: the characters besides a
// bracket's own that a directive may go on with while a clause or body is
// collected. A lower-case v only, and no comma.
inline constexpr std::u32string_view k_parameter_characters = U"0123456789-+v#'";
// The characters a directive may go on with while a conditional's clause
// is collected, and while an iteration's body is, besides the above.
inline constexpr std::u32string_view k_clause_characters = U"[];:@^";
inline constexpr std::u32string_view k_body_characters = U"{}:@^";

// What a directive character is.
enum class Role : unsigned char {
  unknown,    // reported as "unknown control character"
  parameter,  // digits and signs, `,`, `v`, `#`, `'`
  modifier,   // `:` and `@`
  directive,  // ends the directive and runs it
};

// How a directive treats its parameters.
enum class ParamRule : unsigned char {
  ignored,   // reads the ones it uses by position, ignores the rest
  count,     // one count through `count-param?`, or none
  none,      // any parameter is an error
  escape,    // `~^`: at most three, each a number
  required,  // `~R`: none at all is an error
};

// The bracket a directive opens, separates or closes.
enum class Bracket : unsigned char {
  none,
  open_clause,   // ~[
  separator,     // ~;
  close_clause,  // ~]
  open_body,     // ~{
  close_body,    // ~}
  open_case,     // ~(
  close_case,    // ~)
};

// What a directive does with the argument list.
enum class Takes : unsigned char {
  fixed,     // exactly `arguments`
  variable,  // decided by what it runs or by its modifier (see the checker)
};

// Bit set of accepted modifiers: bit k for Modifier k.
constexpr std::uint8_t modifier_bit(Modifier m) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(m));
}
inline constexpr std::uint8_t k_all_modifiers = 0x0F;

// One row of the table, for one upper-cased directive character.
struct DirectiveRow {
  Role role = Role::unknown;
  ParamRule params = ParamRule::ignored;
  Bracket bracket = Bracket::none;
  // Modifiers the directive accepts; one outside the set is reported with
  // `modifier_message` (for the brackets: where the interpreter checks it).
  std::uint8_t modifiers = k_all_modifiers;
  Takes takes = Takes::fixed;
  // Arguments taken when `takes` is fixed and no count parameter changes it.
  std::uint8_t arguments = 0;
  // A `v` or `#` parameter: reads the argument list while it is scanned.
  bool reads_arguments = false;
  // Compiled texts may list the directive: its handler depends on nothing
  // of the scan but the position, modifier and parameters it is given.
  bool compilable = false;
};

// Dispatch covers codes 10 to 126; every other code is unknown.
inline constexpr std::size_t k_table_size = 127;

namespace table_build {

constexpr DirectiveRow parameter(bool reads) {
  DirectiveRow r;
  r.role = Role::parameter;
  r.reads_arguments = reads;
  return r;
}

constexpr DirectiveRow run(std::uint8_t arguments, ParamRule params = ParamRule::ignored) {
  DirectiveRow r;
  r.role = Role::directive;
  r.arguments = arguments;
  r.params = params;
  r.compilable = true;
  return r;
}

constexpr DirectiveRow varying(ParamRule params = ParamRule::ignored) {
  DirectiveRow r = run(0, params);
  r.takes = Takes::variable;
  return r;
}

constexpr DirectiveRow bracket(DirectiveRow r, Bracket b, std::uint8_t modifiers) {
  r.bracket = b;
  r.modifiers = modifiers;
  return r;
}

constexpr std::array<DirectiveRow, k_table_size> make() {
  std::array<DirectiveRow, k_table_size> t{};
  auto set = [&t](char c, DirectiveRow r) { t[static_cast<unsigned char>(c)] = r; };
  for (char c = '0'; c <= '9'; ++c) set(c, parameter(false));
  set('+', parameter(false));
  set('-', parameter(false));
  set(',', parameter(false));
  set('V', parameter(true));
  set('#', parameter(true));
  set('\'', parameter(false));
  DirectiveRow mod;
  mod.role = Role::modifier;
  set(':', mod);
  set('@', mod);
  const std::uint8_t no_colon_at = k_all_modifiers & ~modifier_bit(Modifier::colon_at);
  const std::uint8_t plain_only = modifier_bit(Modifier::none);
  const std::uint8_t plain_or_colon = plain_only | modifier_bit(Modifier::colon);
  DirectiveRow star = varying(ParamRule::count);
  star.modifiers = no_colon_at;
  set('*', star);
  set('[', bracket(varying(ParamRule::count), Bracket::open_clause, no_colon_at));
  set(';', bracket(run(0, ParamRule::none), Bracket::separator, plain_or_colon));
  set(']', bracket(run(0, ParamRule::none), Bracket::close_clause, plain_only));
  set('{', bracket(varying(ParamRule::count), Bracket::open_body, k_all_modifiers));
  set('}', bracket(run(0, ParamRule::none), Bracket::close_body, plain_or_colon));
  set('^', varying(ParamRule::escape));
  DirectiveRow indirect = varying();
  indirect.modifiers = plain_only | modifier_bit(Modifier::at);
  set('?', indirect);
  set('K', indirect);
  set('(', bracket(run(0), Bracket::open_case, k_all_modifiers));
  set(')', bracket(run(0), Bracket::close_case, k_all_modifiers));
  set('A', run(1));
  set('S', run(1));
  set('C', varying(ParamRule::count));  // a count parameter replaces the argument
  set('P', varying());                  // `:` backs up first
  set('Y', run(1));
  set('!', run(0));
  for (char c : {'%', '&', '|', '_', '~', 'T'}) set(c, run(0, ParamRule::count));
  DirectiveRow newline = run(0);
  newline.compilable = false;  // skips the blanks that follow it in the text
  set('\n', newline);
  for (char c : {'D', 'B', 'O', 'X', '$', 'E', 'F', 'G'}) set(c, run(1));
  set('R', run(1, ParamRule::required));
  return t;
}

}  // namespace table_build

// The directive table: upper-cased directive character to its row.
inline constexpr std::array<DirectiveRow, k_table_size> k_directive_table = table_build::make();

inline constexpr DirectiveRow k_unknown_row{};

// The row of an upper-cased directive character.
constexpr const DirectiveRow& directive_row(char32_t upper) {
  if (upper < 10 || upper >= k_table_size) return k_unknown_row;
  return k_directive_table[upper];
}

// What one parameter is.
enum class ParamKind : unsigned char {
  number,     // digits with an optional sign, in [from, to) of the text
  omitted,    // a comma with no value before it: #f
  argument,   // `v`: the next argument
  remaining,  // `#`: the number of arguments left
  character,  // `'c`: the code of c, in `code`
};

struct ParamToken {
  ParamKind kind = ParamKind::omitted;
  std::size_t from = 0;
  std::size_t to = 0;
  char32_t code = 0;
};

// How the reading of a directive ended.
enum class ReadEnd : unsigned char {
  directive,           // at the directive character, consumed
  cut_off,             // the text ends inside the directive: it writes "~"
  given_up,            // a character not recognised while collecting
  needs_character,     // "illegal format string": a numeric or `'` parameter at the end
  misplaced_modifier,  // a parameter after a modifier
  illegal_colon,       // a colon after a modifier
  double_at,           // an at sign after `:@`
};

struct DirectiveRead {
  ReadEnd end = ReadEnd::directive;
  Modifier modifier = Modifier::none;
  char32_t written = 0;  // the directive character as written
  char32_t upper = 0;    // ... and upper-cased, the table's key
  std::size_t pos = 0;   // just past the last character read
};

// Where a directive stands: outside any body, or inside a clause or body
// being collected, where only some characters go on with it.
enum class Collecting : unsigned char { no, clause, body };

// Whether `c` goes on with a directive while collecting, with
// `format:parameter-characters` at its load-time value.
constexpr bool recognised_by_default(char32_t c, Collecting where) {
  if (where == Collecting::no || k_parameter_characters.find(c) != std::u32string_view::npos) return true;
  std::u32string_view own = where == Collecting::clause ? k_clause_characters : k_body_characters;
  return own.find(c) != std::u32string_view::npos;
}

// Reads one directive of `text` (code points by index: `at(i)`, `length`
// of them) from `pos`, just past its tilde. Each parameter goes to
// `on_param` as it is read, in order, so a `v` takes its argument where the
// interpreter takes it. `recognised(c)` answers for the characters while
// collecting (`where` is not `no`). The reader stops at the first problem;
// the caller reports it, or goes on after it (`pos`).
template <typename At, typename Recognised, typename OnParam>
constexpr DirectiveRead read_directive(const At& at, std::size_t length, std::size_t pos, Collecting where,
                                       const Recognised& recognised, OnParam&& on_param) {
  DirectiveRead read;
  bool filled = false;
  while (true) {
    if (pos >= length) {
      read.end = ReadEnd::cut_off;
      read.pos = pos;
      return read;
    }
    char32_t c = at(pos);
    if (where != Collecting::no && !recognised(c)) {
      read.end = ReadEnd::given_up;
      read.pos = pos;
      return read;
    }
    ++pos;
    char32_t upper = directive_upcase(c);
    read.written = c;
    read.upper = upper;
    read.pos = pos;
    const DirectiveRow& row = directive_row(upper);
    if (row.role == Role::parameter) {
      if (read.modifier != Modifier::none) {
        read.end = ReadEnd::misplaced_modifier;
        return read;
      }
      ParamToken token;
      if (upper == U',') {
        if (filled) {
          filled = false;
          continue;
        }
        on_param(token);
        continue;
      }
      if (upper == U'V') {
        token.kind = ParamKind::argument;
      } else if (upper == U'#') {
        token.kind = ParamKind::remaining;
      } else if (upper == U'\'') {
        if (pos >= length) {
          read.end = ReadEnd::needs_character;
          return read;
        }
        token.kind = ParamKind::character;
        token.code = at(pos++);
      } else {
        token.kind = ParamKind::number;
        token.from = pos - 1;
        while (true) {
          if (pos >= length) {
            read.end = ReadEnd::needs_character;
            read.pos = pos;
            return read;
          }
          if (!directive_numeric(at(pos))) break;
          ++pos;
        }
        token.to = pos;
      }
      filled = true;
      read.pos = pos;
      on_param(token);
      continue;
    }
    if (upper == U':') {
      if (read.modifier != Modifier::none) {
        read.end = ReadEnd::illegal_colon;
        return read;
      }
      read.modifier = Modifier::colon;
      continue;
    }
    if (upper == U'@') {
      switch (read.modifier) {
        case Modifier::none: read.modifier = Modifier::at; break;
        case Modifier::at: break;
        case Modifier::colon: read.modifier = Modifier::colon_at; break;
        case Modifier::colon_at: read.end = ReadEnd::double_at; return read;
      }
      continue;
    }
    read.end = ReadEnd::directive;
    return read;
  }
}

// The same with `format:parameter-characters` at its load-time value.
template <typename At, typename OnParam>
constexpr DirectiveRead read_directive(const At& at, std::size_t length, std::size_t pos, Collecting where,
                                       OnParam&& on_param) {
  auto by_default = [where](char32_t c) { return recognised_by_default(c, where); };
  return read_directive(at, length, pos, where, by_default, on_param);
}

// The value of a numeric parameter that fits a 64-bit integer: a sign and
// at most 18 ASCII digits. Longer or non-ASCII forms are read by the host.
struct SmallNumber {
  bool ok = false;
  std::int64_t value = 0;
};

template <typename At>
constexpr SmallNumber small_number(const At& at, std::size_t from, std::size_t to) {
  SmallNumber result;
  bool negative = false;
  if (from < to && (at(from) == U'+' || at(from) == U'-')) negative = at(from++) == U'-';
  if (from >= to || to - from > 18) return result;
  std::int64_t n = 0;
  for (std::size_t k = from; k < to; ++k) {
    char32_t c = at(k);
    if (c < U'0' || c > U'9') return result;
    n = n * 10 + static_cast<std::int64_t>(c - U'0');
  }
  result.ok = true;
  result.value = negative ? -n : n;
  return result;
}

}  // namespace detail
}  // namespace tildefmt
