#pragma once

/// Checking a control string before it runs.
///
/// `tildefmt::check_control` reads a UTF-8 control string the way the
/// interpreter reads it and lists what the default runtime rejects when it
/// runs the string: an unknown directive character, a parameter or modifier
/// that the directive refuses, an unbalanced closing bracket, a parameter
/// that cannot be read. It also says how many arguments the string takes
/// when that number is fixed. It runs at compile time as well as at run
/// time:
///
///     constexpr auto check = tildefmt::check_control("~a items~%");
///     static_assert(check.ok() && check.arguments == 1);
///
///     auto bad = tildefmt::check_control("ab~zcd");
///     // bad.problems[0]: index 4, byte 4, "unknown control character `z'"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "tildefmt/detail/directive.hpp"
#include "tildefmt/detail/directive_messages.hpp"

namespace tildefmt {

/// The printed text of a problem, as the formatter's diagnostic writes its
/// message (without the position suffix).
struct ProblemText {
  std::array<char, 96> data{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {data.data(), size}; }
};

/// One problem in a control string.
struct ControlProblem {
  /// The point the interpreter marks with "<--": code points before it, and
  /// bytes before it. It stands just past the offending character.
  std::size_t index = 0;
  std::size_t byte_offset = 0;
  /// The formatter's message: a control string for format:error, so "~~"
  /// stands for one tilde and "~c" for `character`.
  const char* message = nullptr;
  char32_t character = 0;
  /// True when every run of the string meets the problem, whatever the
  /// arguments; false when only a run that reaches it does (a clause or an
  /// iteration body, or text after an escape `~^`).
  bool always = true;
  /// True for text a run accepts without an error but that is surely a
  /// mistake: an opening `~[`, `~{` or `~(` never closed (the run drops the
  /// unclosed clause or body, or converts the case to the end).
  bool accepted = false;

  /// The message as the diagnostic prints it.
  constexpr ProblemText text() const;
};

/// What `check_control` found.
struct ControlCheck {
  static constexpr std::size_t k_max_problems = 16;
  std::array<ControlProblem, k_max_problems> problems{};
  std::size_t problem_count = 0;
  bool more_problems = false;  // past k_max_problems
  /// The number of arguments every successful call passes, or nullopt when
  /// it varies with the arguments themselves.
  std::optional<std::size_t> arguments;

  /// No run of the string is rejected for its syntax.
  constexpr bool ok() const {
    for (std::size_t i = 0; i < problem_count; ++i) {
      if (problems[i].always) return false;
    }
    return true;
  }
  /// No problem at all, not even in a clause that may never run.
  constexpr bool clean() const { return problem_count == 0 && !more_problems; }
};

constexpr ControlCheck check_control(std::string_view utf8_control);

namespace detail {

constexpr void append_utf8(ProblemText& t, char32_t c) {
  char buf[4] = {};
  std::size_t n = 0;
  if (c < 0x80) {
    buf[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    buf[n++] = static_cast<char>(0xC0 | (c >> 6));
    buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    buf[n++] = static_cast<char>(0xE0 | (c >> 12));
    buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    buf[n++] = static_cast<char>(0xF0 | (c >> 18));
    buf[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  for (std::size_t i = 0; i < n && t.size < t.data.size(); ++i) t.data[t.size++] = buf[i];
}

// A control string decoded into code points, with the byte offset of each.
// Decoding stops at the first invalid sequence, as the C++ interface
// refuses such a string whole.
struct DecodedControl {
  std::vector<char32_t> codes;
  std::vector<std::size_t> offsets;  // one more than codes: the end
  bool valid = true;
  std::size_t invalid_at = 0;
};

constexpr DecodedControl decode_control(std::string_view s) {
  DecodedControl d;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    char32_t c = b;
    char32_t min = 0;
    if (b >= 0x80) {
      if ((b & 0xE0) == 0xC0) {
        len = 2, c = b & 0x1F, min = 0x80;
      } else if ((b & 0xF0) == 0xE0) {
        len = 3, c = b & 0x0F, min = 0x800;
      } else if ((b & 0xF8) == 0xF0) {
        len = 4, c = b & 0x07, min = 0x10000;
      } else {
        len = 0;
      }
      bool ok = len != 0 && n - i >= len;
      for (std::size_t k = 1; ok && k < len; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) ok = false;
        c = (c << 6) | (cb & 0x3F);
      }
      if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        d.valid = false;
        d.invalid_at = i;
        break;
      }
    }
    d.codes.push_back(c);
    d.offsets.push_back(i);
    i += len;
  }
  d.offsets.push_back(i);
  return d;
}

// What `count-param?` will answer for parameters read from the text.
enum class CountVerdict : unsigned char { good, bad, unknown };

// The first parameters of one directive, as far as the checks need them.
struct ReadParams {
  static constexpr std::size_t k_kept = 4;
  std::array<ParamToken, k_kept> first{};
  std::size_t count = 0;
};

class ControlChecker {
 public:
  constexpr explicit ControlChecker(const DecodedControl& text) : text_(text) {}

  constexpr ControlCheck run() {
    if (!text_.valid) {
      add({text_.codes.size(), text_.invalid_at, msg::invalid_utf8, 0, true});
      return result_;
    }
    result_.arguments = check_run(0, text_.codes.size(), true, Conversion::off, 0);
    return result_;
  }

 private:
  enum class Conversion : unsigned char { off, on, unknown };
  // Clauses and bodies nested deeper than this are not looked into.
  static constexpr int k_max_depth = 32;

  struct Span {
    std::size_t from = 0;
    std::size_t to = 0;
  };

  // The argument position of a run, while it is known.
  struct ArgPos {
    std::optional<std::size_t> pos = 0;
    std::size_t peak = 0;  // the furthest position reached
    constexpr void take(std::size_t n) {
      if (!pos) return;
      *pos += n;
      if (*pos > peak) peak = *pos;
    }
    constexpr void vary() { pos.reset(); }
  };

  const DecodedControl& text_;
  ControlCheck result_;

  constexpr char32_t at(std::size_t i) const { return text_.codes[i]; }

  constexpr void add(ControlProblem p) {
    for (std::size_t i = 0; i < result_.problem_count; ++i) {
      const ControlProblem& q = result_.problems[i];
      if (q.index == p.index && q.message == p.message) return;
    }
    if (result_.problem_count == ControlCheck::k_max_problems) {
      result_.more_problems = true;
      return;
    }
    result_.problems[result_.problem_count++] = p;
  }

  constexpr void report(std::size_t index, const char* message, bool always, char32_t c = 0) {
    add({index, text_.offsets[index], message, c, always});
  }
  constexpr void report_unclosed(std::size_t index, const char* message) {
    add({index, text_.offsets[index], message, 0, false, true});
  }

  // The value of a numeric parameter as far as a count needs it.
  constexpr CountVerdict number_verdict(const ParamToken& t) const {
    auto at_fn = [this](std::size_t i) { return at(i); };
    SmallNumber n = small_number(at_fn, t.from, t.to);
    if (n.ok) return n.value < 0 ? CountVerdict::bad : CountVerdict::good;
    // Long ASCII digits make a big integer; a lone sign or other digits
    // make no number (#f).
    std::size_t k = t.from;
    bool negative = at(k) == U'-';
    if (at(k) == U'+' || at(k) == U'-') ++k;
    if (k == t.to) return CountVerdict::bad;
    for (; k < t.to; ++k) {
      if (at(k) < U'0' || at(k) > U'9') return CountVerdict::bad;
    }
    return negative ? CountVerdict::bad : CountVerdict::good;
  }

  constexpr CountVerdict count_verdict(const ReadParams& p) const {
    if (p.count == 0) return CountVerdict::good;
    if (p.count > 1) return CountVerdict::bad;
    switch (p.first[0].kind) {
      case ParamKind::number: return number_verdict(p.first[0]);
      case ParamKind::omitted: return CountVerdict::bad;
      case ParamKind::argument: return CountVerdict::unknown;
      case ParamKind::remaining:
      case ParamKind::character: return CountVerdict::good;
    }
    return CountVerdict::unknown;
  }

  // The count a `~*` moves by, when the text says it.
  constexpr std::optional<std::size_t> literal_count(const ReadParams& p) const {
    if (p.count == 0) return 1;
    const ParamToken& t = p.first[0];
    if (t.kind == ParamKind::character) return static_cast<std::size_t>(t.code);
    if (t.kind != ParamKind::number) return std::nullopt;
    auto at_fn = [this](std::size_t i) { return at(i); };
    SmallNumber n = small_number(at_fn, t.from, t.to);
    if (!n.ok || n.value < 0) return std::nullopt;
    return static_cast<std::size_t>(n.value);
  }

  // Whether a parameter of `~^` is surely not a number.
  constexpr bool not_numeric(const ParamToken& t) const {
    if (t.kind == ParamKind::omitted) return true;
    if (t.kind != ParamKind::number) return false;
    std::size_t k = t.from;
    if (at(k) == U'+' || at(k) == U'-') ++k;
    if (k == t.to) return true;
    for (; k < t.to; ++k) {
      if (at(k) >= 0x80) return true;
    }
    return false;
  }

  // One run over [from, to), as `format:format-work` would scan it. Returns
  // the arguments it takes when that is fixed.
  constexpr std::optional<std::size_t> check_run(std::size_t from, std::size_t to, bool always,
                                                 Conversion conv, int depth) {
    ArgPos args;
    int cond_depth = 0;
    int iter_depth = 0;
    std::size_t clause_start = 0;
    std::vector<Span> clauses;
    bool default_marked = false;
    Span default_clause;
    Modifier cond_modifier = Modifier::none;
    std::size_t iter_start = 0;
    Modifier iter_modifier = Modifier::none;
    // Just past the outermost opening directive still open.
    std::size_t cond_open = 0;
    std::size_t iter_open = 0;
    std::size_t case_open = 0;
    auto at_fn = [this](std::size_t i) { return at(i); };
    std::size_t i = from;
    while (true) {
      while (i < to && at(i) != U'~') ++i;
      if (i >= to) break;
      const std::size_t tilde = i++;
      const Collecting where =
          cond_depth > 0 ? Collecting::clause : (iter_depth > 0 ? Collecting::body : Collecting::no);
      ReadParams params;
      DirectiveRead read = read_directive(at_fn, to, i, where, [&](const ParamToken& t) {
        if (params.count < ReadParams::k_kept) params.first[params.count] = t;
        ++params.count;
        if (t.kind == ParamKind::argument) args.take(1);
      });
      i = read.pos;
      const char* problem = nullptr;
      switch (read.end) {
        case ReadEnd::directive: break;
        case ReadEnd::cut_off: return finish(args);
        case ReadEnd::given_up: continue;
        case ReadEnd::needs_character:
          report(read.pos, msg::illegal_format_string, always);
          return finish(args);
        case ReadEnd::misplaced_modifier: problem = msg::misplaced_modifier; break;
        case ReadEnd::illegal_colon: problem = msg::illegal_colon_position; break;
        case ReadEnd::double_at: problem = msg::double_at; break;
      }
      if (problem != nullptr) {
        report(read.pos, problem, always);
        continue;
      }
      const DirectiveRow& row = directive_row(read.upper);
      const Modifier mod = read.modifier;
      const bool collecting = where != Collecting::no;
      auto fail = [&](const char* message) { report(read.pos, message, always, read.written); };
      auto check_count = [&] {
        CountVerdict v = count_verdict(params);
        if (v == CountVerdict::bad) fail(msg::one_positive_integer);
        return v;
      };
      auto refused = [&](Modifier m) { return (row.modifiers & modifier_bit(m)) == 0; };
      if (row.role == Role::unknown) {
        fail(msg::unknown_control_character);
        continue;
      }
      switch (row.bracket) {
        case Bracket::open_clause:
          if (++cond_depth > 1) continue;
          if (refused(mod)) fail(msg::illegal_bracket_modifier);
          if (check_count() == CountVerdict::good && params.count == 0) args.take(1);
          clause_start = i;
          cond_open = read.pos;
          clauses.clear();
          default_marked = false;
          cond_modifier = mod;
          continue;
        case Bracket::separator:
          if (cond_depth == 0) {
            fail(msg::semicolon_outside);
            continue;
          }
          if (params.count > 0) fail(msg::semicolon_parameter);
          if (cond_depth > 1) continue;
          if (refused(mod)) fail(msg::illegal_semicolon_modifier);
          clauses.push_back({clause_start, tilde});
          if (mod == Modifier::colon) default_marked = true;
          clause_start = i;
          continue;
        case Bracket::close_clause: {
          if (cond_depth == 0) {
            fail(msg::missing_open_bracket);
            continue;
          }
          --cond_depth;
          if (refused(mod)) fail(msg::bracket_close_modifier);
          if (params.count > 0) fail(msg::bracket_close_parameter);
          if (cond_depth > 0) continue;
          Span last{clause_start, tilde};
          if (default_marked) {
            default_clause = last;
          } else {
            clauses.push_back(last);
          }
          conditional_arguments(args, clauses, default_marked ? &default_clause : nullptr, cond_modifier,
                                depth);
          conv = Conversion::unknown;
          continue;
        }
        case Bracket::open_body:
          if (++iter_depth > 1) continue;
          check_count();
          iter_start = i;
          iter_open = read.pos;
          iter_modifier = mod;
          continue;
        case Bracket::close_body: {
          if (iter_depth == 0) {
            fail(msg::missing_open_brace);
            continue;
          }
          --iter_depth;
          if (refused(mod)) fail(msg::illegal_modifier);
          if (params.count > 0) fail(msg::brace_close_parameter);
          if (iter_depth > 0) continue;
          Span body{iter_start, tilde};
          if (body.from == body.to) {
            args.take(1);  // the body is taken from the arguments
          } else if (depth < k_max_depth) {
            check_run(body.from, body.to, false, Conversion::unknown, depth + 1);
          }
          if (iter_modifier == Modifier::none || iter_modifier == Modifier::colon) {
            args.take(1);
          } else {
            args.vary();
          }
          conv = Conversion::unknown;
          continue;
        }
        case Bracket::open_case:
          if (conv != Conversion::on) case_open = read.pos;
          conv = Conversion::on;
          continue;
        case Bracket::close_case:
          if (conv == Conversion::off) fail(msg::missing_open_paren);
          conv = Conversion::off;
          continue;
        case Bracket::none: break;
      }
      if (read.upper == U'^') {
        if (params.count > 3) {
          fail(msg::too_much_parameters);
        } else {
          for (std::size_t k = 0; k < params.count; ++k) {
            if (not_numeric(params.first[k])) {
              fail(msg::caret_not_numeric);
              break;
            }
          }
        }
        // The escape may end this run, when it runs now: what follows is
        // reached only by some calls.
        if (!collecting || params.count > 0) {
          always = false;
          args.vary();
        }
        continue;
      }
      if (collecting) continue;  // nothing else is dispatched while collecting
      if (read.upper == U'*' && refused(mod)) {
        fail(msg::illegal_star_modifier);  // before the count
        continue;
      }
      switch (row.params) {
        case ParamRule::count: check_count(); break;
        case ParamRule::required:
          if (params.count == 0) fail(msg::r_not_implemented);
          break;
        case ParamRule::ignored:
        case ParamRule::none:
        case ParamRule::escape: break;
      }
      switch (read.upper) {
        case U'*': star_arguments(args, params, mod, read.pos, always); break;
        case U'?':
        case U'K':
          if (refused(mod)) {
            fail(msg::illegal_indirection_modifier);
            break;
          }
          args.take(1);
          if (mod == Modifier::at) {
            args.vary();
          } else {
            args.take(1);
          }
          conv = Conversion::unknown;
          break;
        case U'C':
          if (params.count == 0) args.take(1);
          break;
        case U'P':
          if (mod == Modifier::colon || mod == Modifier::colon_at) {
            if (args.pos && *args.pos == 0) report(read.pos, msg::missing_backward_argument, always);
            if (args.pos && *args.pos > 0) --*args.pos;
          }
          args.take(1);
          break;
        default: args.take(row.arguments); break;
      }
    }
    if (cond_depth > 0) report_unclosed(cond_open, msg::unclosed_bracket);
    if (iter_depth > 0) report_unclosed(iter_open, msg::unclosed_brace);
    // A conversion opened in a clause or body may be closed after it.
    if (depth == 0 && conv == Conversion::on) report_unclosed(case_open, msg::unclosed_paren);
    return finish(args);
  }

  static constexpr std::optional<std::size_t> finish(const ArgPos& args) {
    if (args.pos && *args.pos == args.peak) return args.pos;
    return std::nullopt;
  }

  constexpr void star_arguments(ArgPos& args, const ReadParams& params, Modifier mod, std::size_t pos,
                                bool always) {
    std::optional<std::size_t> n = literal_count(params);
    if (!n || count_verdict(params) != CountVerdict::good) {
      args.vary();
      return;
    }
    switch (mod) {
      case Modifier::none: args.take(*n); break;
      case Modifier::colon:
        if (args.pos && *args.pos < *n) {
          report(pos, msg::missing_backward_argument, always);
          args.vary();
        } else if (args.pos) {
          *args.pos -= *n;
        }
        break;
      case Modifier::at:
        if (args.pos) {
          args.pos = params.count == 0 ? 0 : *n;
          if (*args.pos > args.peak) args.peak = *args.pos;
        }
        break;
      case Modifier::colon_at: break;
    }
  }

  // A conditional takes its selector (already counted) and then what the
  // chosen clause takes of the remaining arguments: fixed only when every
  // clause that may be chosen takes the same.
  constexpr void conditional_arguments(ArgPos& args, const std::vector<Span>& clauses,
                                       const Span* default_clause, Modifier mod, int depth) {
    if (depth >= k_max_depth) {
      args.vary();
      return;
    }
    std::optional<std::size_t> common;
    bool first = true;
    bool agree = true;
    auto join = [&](std::optional<std::size_t> n) {
      if (first) {
        common = n;
        first = false;
      } else if (!n || !common || *n != *common) {
        agree = false;
      }
    };
    for (const Span& c : clauses) join(check_run(c.from, c.to, false, Conversion::unknown, depth + 1));
    if (default_clause != nullptr)
      join(check_run(default_clause->from, default_clause->to, false, Conversion::unknown, depth + 1));
    // `~@[` runs its clause on the selector alone; this run moves past the
    // selector only.
    if (mod == Modifier::at) return;
    // A number choice out of range with no default runs nothing.
    if (mod == Modifier::none && default_clause == nullptr) join(std::size_t{0});
    if (agree && common) {
      args.take(*common);
    } else {
      args.vary();
    }
  }
};

}  // namespace detail

constexpr ProblemText ControlProblem::text() const {
  ProblemText t;
  std::string_view m = message == nullptr ? std::string_view() : std::string_view(message);
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m[i] == '~' && i + 1 < m.size() && m[i + 1] == '~') {
      detail::append_utf8(t, U'~');
      ++i;
    } else if (m[i] == '~' && i + 1 < m.size() && m[i + 1] == 'c') {
      detail::append_utf8(t, character);
      ++i;
    } else {
      detail::append_utf8(t, static_cast<unsigned char>(m[i]));
    }
  }
  if (message == msg::invalid_utf8) {
    char digits[20] = {};
    std::size_t n = 0;
    std::size_t v = byte_offset;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) detail::append_utf8(t, static_cast<unsigned char>(digits[--n]));
  }
  return t;
}

constexpr ControlCheck check_control(std::string_view utf8_control) {
  detail::DecodedControl text = detail::decode_control(utf8_control);
  return detail::ControlChecker(text).run();
}

}  // namespace tildefmt
