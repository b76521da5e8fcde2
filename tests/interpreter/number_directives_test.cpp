/*
 * Checks the number directives on four sides: the text they write, the diagnostics they raise, the
 * failures that come from host operations, and the arguments they hand to the padding procedure.
 * Rows of control string, argument text and expectation go to the shared helpers where output or a
 * diagnostic is enough, and through run_format where the outcome needs a closer look. Tests share
 * one Runtime over their table unless they rebind a global.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

using Case = FormatCase;

TEST(NumberDirectives, RenderInTheirRadix) {
  // Under ~R the radix comes first, so the grouping character is the fourth parameter there and
  // the third under ~D: both ~10,,,'.:R and ~,,'.:D give 1.234.567. The prefix of ~@R is #r for
  // radix 2 and 8 alike.
  const std::vector<Case> cases = {
      {"~D", "42", "42"},
      {"~d", "-42", "-42"},
      {"~5D", "42", "   42"},
      {"~5,'0D", "42", "00042"},
      {"~:D", "1234567", "1,234,567"},
      {"~,,'.:D", "1234567", "1.234.567"},
      {"~@D", "42", "#d42"},
      {"~:@D", "1234567", "#d1,234,567"},
      {"~D", "2.5", "2.5"},
      {"~:D", "2.5", "2.5"},
      {"~D", "123456789012345678901234567890", "123456789012345678901234567890"},
      {"~B", "5", "101"},
      {"~@B", "5", "#b101"},
      {"~O", "8", "10"},
      {"~@o", "8", "#o10"},
      {"~X", "255", "ff"},
      {"~@X", "255", "#xff"},
      {"~:@X", "1048575", "#xff,fff"},
      {"~16R", "255", "ff"},
      {"~16,5R", "255", "   ff"},
      {"~2@R", "5", "#r101"},
      {"~8@r", "8", "#r10"},
      {"~10,,,'.:R", "1234567", "1.234.567"},
      {"~10,9,'*R", "42", "*******42"},
      {"~F", "3.5", "3.5"},
      {"~10,2F", "3.5", "3.5"},
      {"~$", "3.5", "3.5"},
      {"~:@E", "3.5", "3.5"},
      {"~G", "3.5", "3.5"},
      {"~F", "7", "7"},
      {"~F", "-1/3", "-1/3"},
      {"~D ~X ~F", "1 2 3", "1 2 3"},
  };
  Runtime rt;
  expect_outputs(rt, cases);
}

TEST(NumberDirectives, FormatterErrors) {
  // ~R without a radix is refused even when no argument is left, so its row expects no
  // missing-argument report.
  const std::vector<Case> cases = {
      {"~D", "\"abc\"", "argument not a number"},
      {"~:@X", "x", "argument not a number"},
      {"~16R", "#\\a", "argument not a number"},
      {"~D", "", "missing argument(s)"},
      {"~F", "", "missing argument(s)"},
      {"~16R", "", "missing argument(s)"},
      {"~R", "", "~r not implemented, POS: \"~R<--\""},
      {"a~:@rb", "5", "~r not implemented, POS: \"a~:@r<--b\""},
  };
  Runtime rt;
  expect_diagnostics(rt, cases);
}

// A value that is not a number under ~$ ~E ~F ~G, and a radix that
// number->string refuses, fail in the host operation with no diagnostic.
TEST(NumberDirectives, HostErrors) {
  const std::vector<Case> cases = {
      {"~F", "\"3.5\"", "number->string"},
      {"~$", "x", "number->string"},
      {"~,5R", "42", "number->string"},
  };
  Runtime rt;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("control: ") + c.control + "  args: " + c.args);
    Outcome o = run_format(rt, c.control, c.args);
    EXPECT_FALSE(o.ok);
    // The expected field holds only the start of the error here; rfind from position 0 yields 0
    // just when the message begins with it.
    EXPECT_EQ(o.error.rfind(c.expected, 0), 0U) << o.error;
    EXPECT_EQ(o.diagnostic, "");
  }
}

TEST(NumberDirectives, OutputOnePieceForTheCaseConversion) {
  Runtime rt;
  // Each directive's digits are capitalised separately: 171 and 205 are ab and cd, giving AbCd,
  // where one joined piece would give Abcd.
  const std::vector<Case> cases = {
      {"~:@(~X~)", "255", "FF"},
      {"~:(~16R~)", "2748", "Abc"},
      {"~:(~X~X~)", "171 205", "AbCd"},
  };
  expect_outputs(rt, cases);
}

// The radix directives reach format:num->str-padded through its binding,
// with the parameters of ~R shifted past the radix.
TEST(NumberDirectives, CallTheNumToStrPaddedBinding) {
  struct CallCase {
    const char* control;
    const char* args;
    const char* call;  // the arguments the binding receives, as written
  };
  const CallCase cases[] = {
      {"~D", "1", "(#f 1 () 10 \"#d\")"},    {"~5,'*:B", "1", "(colon 1 (5 42) 2 \"#b\")"},
      {"~@O", "1", "(at 1 () 8 \"#o\")"},    {"~,,'.,4:@X", "1", "(colon-at 1 (#f #f 46 4) 16 \"#x\")"},
      {"~16R", "1", "(#f 1 () 16 \"#r\")"},  {"~3,7,'0@R", "1", "(at 1 (7 48) 3 \"#r\")"},
      {"~,5R", "x", "(#f x (5) #f \"#r\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    // A runtime per case, since the rebinding stays in its globals and writes to this iteration's
    // string.
    Runtime rt;
    std::string call;
    rt.set("format:num->str-padded", procedure("record", [&](auto args) {
             call = write_string(list(args));
             return make_string("<n>");
           }));
    Outcome o = run_format(rt, c.control, c.args);
    EXPECT_TRUE(o.ok) << o.diagnostic << o.error;
    EXPECT_EQ(o.output, "<n>");
    // Had the binding not been reached, this string would still be empty.
    EXPECT_EQ(call, c.call);
  }
}

}  // namespace
}  // namespace tildefmt::testing
