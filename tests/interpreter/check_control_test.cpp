/*
 * Tests a static checker of format control strings against a hand-written table and against real
 * runs. Each table row holds a control string, arguments for a run, the expected argument count
 * and the expected problems. One test compares the checker's findings with the row field by field,
 * and another formats the same string and requires the run to succeed or fail as the check says.
 * The remaining tests cover malformed UTF-8 and compare the checker's character and directive
 * tables with what the interpreter uses.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "interpreter/run.hpp"
#include "runtime/chars.hpp"
#include "support/test_support.hpp"
#include "tildefmt/check.hpp"

namespace tildefmt::testing {
namespace {

// The checker runs at compile time.
constexpr ControlCheck k_items = check_control("~a items~%");
// The one `~a` takes an argument, while `~%` takes none, so the count is exactly 1.
static_assert(k_items.ok() && k_items.arguments == std::optional<std::size_t>(1));
constexpr ControlCheck k_unknown = check_control("ab~zcd");
// The index lies just past the offending character: `z` is character 3 of `ab~zcd`, so 4 is
// reported.
static_assert(!k_unknown.ok() && k_unknown.problems[0].index == 4);
static_assert(k_unknown.problems[0].text().view() == "unknown control character `z'");

// Stands in the table for a count the checker leaves empty because it depends on the run, as with
// `~[~a~;~a~]` or `~@{~a~}`.
constexpr std::size_t k_variable = SIZE_MAX;

struct Expected {
  std::string text;  // the printed message
  // Counted in characters, not bytes: in the row for `é~é` the expected index is 3, although the
  // text before that point takes 5 bytes.
  std::size_t index;
  // True when no run can avoid the problem; false when it sits in a clause, loop body or tail that
  // a run may skip.
  bool always = true;
  // True for a problem that a run passes over silently even where it occurs; in the table these
  // are the unclosed openings.
  bool accepted = false;
};

struct CheckCase {
  const char* control;
  const char* args;  // arguments that a run gets, as data
  // Compared only in rows without problems, so the value in the other rows has no effect on the
  // outcome.
  std::size_t arguments;
  std::vector<Expected> problems;
};

// The table is built on the first call and then shared, so both tests that loop over it see the
// same rows.
const std::vector<CheckCase>& cases() {
  static const std::vector<CheckCase> table = {
      // Accepted strings and the arguments they take.
      {"", "", 0, {}},
      {"~a items~%", "3", 1, {}},
      {"~5,'0d ~:d ~@x ~8,2$", "1 2 3 4.5", 4, {}},
      {"~@@A ~:@A ~c ~'xc", "1 2 #\\c", 3, {}},
      {"~vA ~#A", "5 x y", 3, {}},
      {"~a~:*~a ~2@*~a", "1 2 3", 3, {}},
      {"~:[no~;yes~] ~@[<~a>~]", "#t 7", 2, {}},
      {"~[zero~;one~:;many~]", "1", 1, {}},
      {"~[~a~;~a~]", "1 x", k_variable, {}},
      {"~{~a~^, ~}.", "(1 2 3)", 1, {}},
      {"~{~}", "\"~a\" (1 2)", 2, {}},
      {"~@{~a~}", "1 2", k_variable, {}},
      {"~? ~@?", "\"<~a>\" (1) \"~a\" 2", k_variable, {}},
      {"~(~a~) ~:@(x~)", "ab", 1, {}},
      {"~a~^ ~a", "1", k_variable, {}},
      {"abc~", "", 0, {}},
      {"abc~:", "", 0, {}},
      {"~[~{x~}~]", "1", k_variable, {}},
      {"~5r ~a~\n   x", "9 1", 2, {}},
      {"~#[a~]", "", 0, {}},
      {"\xc3\xa9~\xc5\xbf", "x", 1, {}},  // long s upper-cases to S
      // Problems every run meets, in the order the runtime meets them.
      {"ab~zcd", "", 0, {{"unknown control character `z'", 4}}},
      {"ab~Zcd", "", 0, {{"unknown control character `Z'", 4}}},
      {"\xc3\xa9~\xc3\xa9", "", 0, {{"unknown control character `\xc3\xa9'", 3}}},
      {"~1,2%", "", 0, {{"one positive integer parameter expected", 5}}},
      {"~-1% ~,1%",
       "",
       0,
       {{"one positive integer parameter expected", 4}, {"one positive integer parameter expected", 9}}},
      {"~@:A", "x", 0, {{"illegal `:' modifier position", 3}}},
      {"~::A", "x", 0, {{"illegal `:' modifier position", 3}}},
      {"~:@@A", "x", 0, {{"double `@' modifier", 4}}},
      {"~@5A ~:,A", "x", 0, {{"misplaced modifier", 3}, {"misplaced modifier", 8}}},
      {"abc~5", "", 0, {{"illegal format string", 5}}},
      {"abc~'", "", 0, {{"illegal format string", 5}}},
      {"~a~:@*", "1", 1, {{"illegal modifier `:@' in ~* directive", 6}}},
      {"~:*", "", 0, {{"missing backward argument(s)", 3}}},
      {"~:p", "1", 1, {{"missing backward argument(s)", 3}}},
      {"~:@[a~]", "1", 1, {{"illegal modifier in ~[", 4}}},
      {"x~;y", "", 0, {{"~; not in ~[~] conditional", 3}}},
      {"~[a~2;b~]", "0", 1, {{"no parameter allowed in ~;", 6}}},
      {"~[a~@;b~]", "0", 1, {{"illegal modifier in ~;", 6}}},
      {"a~]", "", 0, {{"missing ~[", 3}}},
      {"~[a~:]", "0", 1, {{"no modifier allowed in ~]", 6}}},
      {"~[a~1]", "0", 1, {{"no parameter allowed in ~]", 6}}},
      {"a~}", "", 0, {{"missing ~{", 3}}},
      {"~{a~@}", "(1)", 1, {{"illegal modifier", 6}}},
      {"~{a~1}", "(1)", 1, {{"no parameters allowed in ~}", 6}}},
      {"~1,2{a~}", "(1)", 1, {{"one positive integer parameter expected", 5}}},
      {"~1,2,3,4^", "", 0, {{"too much parameters", 9}}},
      {"~,^", "", 0, {{"~^ expects numeric parameters", 3}}},
      {"~:?", "\"\" ()", 2, {{"illegal modifier in ~?", 3}}},
      {"~a~)", "1", 1, {{"missing ~(", 4}}},
      {"~(x~)~)", "", 0, {{"missing ~(", 7}}},
      {"~r", "1", 1, {{"~r not implemented", 2}}},
      // Problems met only by a run that reaches them.
      {"~[~z~;ok~]", "1", k_variable, {{"unknown control character `z'", 4, false}}},
      {"~{~a~z~}", "()", 1, {{"unknown control character `z'", 6, false}}},
      {"~a~^~z", "1", k_variable, {{"unknown control character `z'", 6, false}}},
      {"~[~1,2%~]", "1", k_variable, {{"one positive integer parameter expected", 7, false}}},
      // Openings never closed: a run accepts them without a word.
      {"x~[abc", "0", 1, {{"~[ without its ~]", 3, false, true}}},
      {"~{abc", "", 0, {{"~{ without its ~}", 2, false, true}}},
      {"~(ABC", "", 0, {{"~( without its ~)", 2, false, true}}},
      {"~{~[a~}", "(0)", 1, {{"~[ without its ~]", 4, false, true}}},
  };
  return table;
}

// Rebuilds the marked control string that a diagnostic quotes: `ab~zcd` cut at byte 4 gives
// `ab~z<--cd`. The offset must not exceed the length, or `substr` throws.
std::string marked(std::string_view control, std::size_t byte) {
  return std::string(control.substr(0, byte)) + "<--" + std::string(control.substr(byte));
}

TEST(CheckControl, FindsEveryProblemAndTheArgumentCount) {
  for (const CheckCase& c : cases()) {
    SCOPED_TRACE(std::string("control: ") + c.control);
    ControlCheck check = check_control(c.control);
    // Has to stop the test on a mismatch, because the loop below indexes both problem lists up to
    // this count.
    ASSERT_EQ(check.problem_count, c.problems.size());
    for (std::size_t i = 0; i < check.problem_count; ++i) {
      EXPECT_EQ(check.problems[i].text().view(), c.problems[i].text);
      EXPECT_EQ(check.problems[i].index, c.problems[i].index);
      EXPECT_EQ(check.problems[i].always, c.problems[i].always);
      EXPECT_EQ(check.problems[i].accepted, c.problems[i].accepted);
    }
    if (c.problems.empty()) {
      // An empty count turns into `k_variable`, so a row marked variable passes only if the
      // checker gave no fixed number.
      EXPECT_EQ(check.arguments.value_or(k_variable), c.arguments);
    }
  }
}

// Running the string agrees with the check: a string with a problem that
// every run meets fails with its message, at its position; the others run.
TEST(CheckControl, AgreesWithRunningTheString) {
  // One runtime serves all rows, so a row that runs after a failed one also shows that the failure
  // left nothing behind to upset it.
  Runtime rt;
  for (const CheckCase& c : cases()) {
    SCOPED_TRACE(std::string("control: ") + c.control + "  args: " + c.args);
    ControlCheck check = check_control(c.control);
    Outcome o = run_format(rt, c.control, c.args);
    // Rows whose problems are all avoidable are expected here too: `~[~z~;ok~]` with 1 picks the
    // second clause, never meets `~z`, and must succeed.
    if (check.ok()) {
      EXPECT_TRUE(o.ok) << o.diagnostic;
      continue;
    }
    // A run stops at its first error, so only the first problem can be compared; `~-1% ~,1%` has
    // two, and the second never shows in a diagnostic.
    const ControlProblem& first = check.problems[0];
    ASSERT_FALSE(o.ok);
    std::string text(first.text().view());
    EXPECT_NE(o.diagnostic.find("FORMAT: " + text), std::string::npos) << o.diagnostic;
    // For these two messages only the text is compared, not a position; `abc~5` and `~:*` are such
    // rows.
    bool positional =
        first.message != msg::illegal_format_string && first.message != msg::missing_backward_argument;
    if (positional) {
      // Uses the byte offset rather than the index, since `marked` cuts bytes; with non-ASCII text
      // before the mark the two differ.
      std::string where = ", POS: \"" + marked(c.control, first.byte_offset) + "\"";
      EXPECT_NE(o.diagnostic.find(where), std::string::npos) << o.diagnostic;
    }
  }
}

TEST(CheckControl, ReportsInvalidUtf8WithItsByte) {
  // The three bytes encode a code point in the surrogate range, which UTF-8 forbids. Here the
  // offset is the start of the bad sequence, right after the four bytes of `ok~a`, and not a place
  // past it.
  ControlCheck check = check_control("ok~a\xed\xa0\x80");  // a surrogate
  ASSERT_EQ(check.problem_count, 1U);
  EXPECT_EQ(check.problems[0].byte_offset, 4U);
  EXPECT_EQ(check.problems[0].index, 4U);
  EXPECT_EQ(check.problems[0].text().view(), "invalid UTF-8 at byte 4");
  EXPECT_FALSE(check.ok());
}

// The table's character properties are the host's, for every code point.
TEST(CheckControl, CharacterPropertiesMatchTheHost) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not characters, so the host functions are not asked about them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    ASSERT_EQ(detail::directive_numeric(c), char_numeric(c)) << static_cast<unsigned>(c);
    char32_t up = char_upcase(c);
    // Only characters whose upper case falls inside the table are compared. That includes some
    // from outside ASCII, such as the long s, which upper-cases to `S` and so must select the same
    // directive.
    if (up < detail::k_table_size) {
      ASSERT_EQ(detail::directive_upcase(c), up) << static_cast<unsigned>(c);
    }
  }
}

// The interpreter runs every directive of the table, and only those.
TEST(CheckControl, TheDispatchTableRunsTheTablesDirectives) {
  // The answer is a single yes or no, so a failure here does not tell which directive differs.
  EXPECT_TRUE(dispatch_matches_directive_table());
}

}  // namespace
}  // namespace tildefmt::testing
