#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

using Case = FormatCase;

// What a run recognises while it collects a clause or a body, and what it
// leaves for the nested run.
TEST(ControlTextScan, CollectionRecognisesOnlyItsOwnDirectives) {
  Runtime rt;
  expect_outputs(rt, {
                         // ~[ in a body is text of the body; each pass chooses.
                         {"~{~[a~;b~]~}", "(0 1)", "ab"},
                         // A tilde that ends the text is written even inside an unclosed body.
                         {"~[abc~", "0", "~"},
                         {"~{abc~", "", "~"},
                         // Upper-case V is not a parameter character there: no argument is taken.
                         {"~[~VA~;b~] ~a", "1 x", "b x"},
                         // A v in a body takes an argument while collected, and again in the pass.
                         {"~{~va|~}", "9 (3 x)", "x  |"},
                         // Nested openers and separators are checked only when their text runs.
                         {"~[x~;~[a~@;b~]~]", "0", "x"},
                         {"~[~-1[a~]~]", "1", ""},
                     });
}

TEST(ControlTextScan, NestedRunsJumpWithinTheirOwnArguments) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~:{~a~@*~a~}", "((1) (2))", "1122"},
                         {"~:[x~;~a~@*~a~]", "#t 1", "11"},
                         {"~@[~a~@*~a~]", "7", "77"},
                     });
}

// Directive characters are upper-cased before the table is consulted, so a
// character outside ASCII whose upper case is a directive letter acts as
// that directive; one whose upper case is no directive is reported as
// written.
TEST(ControlTextScan, DirectiveCharactersAreUpperCasedBeforeDispatch) {
  Runtime rt;
  expect_outputs(rt, {{"~\u017f", "\"x\"", "\"x\""}});
  expect_diagnostics(rt, {{"~\u0131", "1", "unknown control character `\u0131', POS: \"~\u0131<--\""}});
}

// A numeric parameter runs on over digits of any script; such a text is no
// number, so the parameter is omitted.
TEST(ControlTextScan, DigitsOfOtherScriptsGiveAnOmittedParameter) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~5\u0663A|", "x", "x|"},
                         {"~5\u0663,,,'*A|", "x", "x|"},
                     });
  // A digit of another script right after the tilde is no parameter at all.
  expect_diagnostics(rt, {{"~\u0663A", "x", "unknown control character `\u0663', POS: \"~\u0663<--A\""}});
}

TEST(ControlTextScan, PositionPastTheEnd) {
  Runtime rt;
  // # counts no remaining argument there, so ~#% writes nothing; the end
  // check then reports the position beyond the last argument.
  expect_diagnostics(rt, {
                             {"~3@*~#%", "1 2", "1 missing argument"},
                             {"~3@*~@{~a~}", "1 2", "1 missing argument"},
                         });
}

// A procedure of the program that writes literal text may change the
// control string in place; the text is read as it is written.
TEST(ControlTextScan, LiteralTextIsReadAsItIsWritten) {
  struct HookCase {
    const char* hook;     // the global rebound to the changing procedure
    const char* control;  // index 4 becomes a tilde when the first piece is written
    const char* expected;
  };
  const HookCase cases[] = {
      {"format:out-char", "abcdx%", "abcd\n"},
      {"string-downcase", "~(abx%", "ab\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hook);
    Runtime rt;
    Value control = make_string(c.control);
    Value builtin = rt.get(c.hook);
    bool changed = false;
    rt.set(c.hook, procedure("change", [&](std::span<const Value> a) {
             if (!changed) rt.call("string-set!", {control, integer(4), Value::character(U'~')});
             changed = true;
             return rt.apply(builtin, a);
           }));
    // The same text twice: a text may run in its compiled form the second time.
    for (int round = 0; round < 2; ++round) {
      rt.call("string-set!", {control, integer(4), Value::character(U'x')});
      changed = false;
      Value result = rt.call("format", {Value::boolean(false), control});
      EXPECT_EQ(string_utf8(result), c.expected);
    }
  }
}

}  // namespace
}  // namespace tildefmt::testing
