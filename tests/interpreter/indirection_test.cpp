#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

using Case = FormatCase;

TEST(Indirection, RunsAControlStringFromTheArguments) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~?", "\"~a-~a\" (1 2)", "1-2"},
                         // The nested run's unused arguments raise nothing.
                         {"~? ~a", "\"<~a>\" (1 2) 3", "<1> 3"},
                         {"~@? ~a", "\"<~a>\" 1 2", "<1> 2"},
                         {"~k", "\"~a\" (x)", "x"},
                         {"~@K", "\"~a~a\" 1 2", "12"},
                         {"~3?", "\"~a\" (x)", "x"},
                         // An escape ends only the indirect run.
                         {"~?/~a", "\"~a~^-~a\" (1) z", "1/z"},
                         {"~@?~a", "\"~a~^x\" 1 2", "1x2"},
                         // ~@* in the indirect string jumps within its own list.
                         {"~?", "\"~a~@*~a\" (1 2)", "11"},
                     });
}

TEST(Indirection, Errors) {
  Runtime rt;
  expect_diagnostics(rt, {
                             {"~:?", "\"a\" ()", "illegal modifier in ~?, POS: \"~:?<--\""},
                             {"~:@K", "", "illegal modifier in ~?, POS: \"~:@K<--\""},
                             {"~?", "\"a\"", "missing argument(s)"},
                             {"~@?", "", "missing argument(s)"},
                             // An error in the indirect string marks that string.
                             {"~?", "\"~z\" ()", "unknown control character `z', POS: \"~z<--\""},
                         });
}

TEST(Indirection, ArgumentsOfTheWrongTypeAreHostErrors) {
  struct HostCase {
    const char* args;
    const char* error;
  };
  const HostCase cases[] = {
      {"5 ()", "string-length: not a string"},
      {"\"~a\" 5", "length: not a proper list"},
  };
  Runtime rt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = run_format(rt, "~?", c.args);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.diagnostic, "");
  }
}

TEST(Indirection, ARebindingOfFormatWorkGetsTheArgumentsAsGiven) {
  Runtime rt;
  Value builtin = rt.get("format:format-work");
  std::vector<std::string> seen;
  rt.set("format:format-work", procedure("work", [&](auto args) {
           seen.push_back(write_string(args[0]) + " " + write_string(args[1]));
           return seen.size() == 1 ? rt.apply(builtin, args) : integer(1);
         }));
  // The count of ~@? is added and that of ~? is not: four arguments used.
  Outcome o = run_format(rt, "~?~@?", "5 x \"s\" y");
  EXPECT_TRUE(o.ok) << o.diagnostic << o.error;
  EXPECT_EQ(seen, (std::vector<std::string>{"\"~?~@?\" (5 x \"s\" y)", "5 x", "\"s\" (y)"}));
}

TEST(CaseConversion, ConvertsEachPieceOfOutput) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~(HeLLo ~a~)", "\"WoRLD\"", "hello world"},
                         {"~:@(hello ~a~)", "\"world\"", "HELLO WORLD"},
                         {"~:(~a~)", "\"hello big world\"", "Hello Big World"},
                         {"~@(~a~)", "\"hello big WORLD\"", "Hello big world"},
                         // Literal characters are pieces of their own.
                         {"~:(hello world~)", "", "HELLO WORLD"},
                         {"~@(ab~) cd", "", "AB cd"},
                         {"~(ABC", "", "abc"},
                         {"~3(AB~2)", "", "ab"},
                         // Conversions replace each other and do not nest.
                         {"~(A~:@(b~)C", "", "aBC"},
                         // ~^ switches the conversion off; the ~) is still accepted.
                         {"~(A~^B~)C", "", "aBC"},
                         // The filter is global: it covers nested runs, and outlives them.
                         {"~(~?~)", "\"~a\" (\"X\")", "x"},
                         {"~0[~:@(~]x", "", "X"},
                         {"~{~a~(~}B", "(\"A\" \"C\")", "Acb"},
                     });
}

TEST(CaseConversion, Errors) {
  Runtime rt;
  expect_diagnostics(rt, {
                             {"x~)", "", "missing ~(, POS: \"x~)<--\""},
                             {"~(a~(B~)C~)", "", "missing ~(, POS: \"~(a~(B~)C~)<--\""},
                         });
}

TEST(CaseConversion, TakesTheConversionHeldByTheGlobalAtThatMoment) {
  Runtime rt;
  rt.set("string-upcase", procedure("stars", [](auto) { return make_string("*"); }));
  Outcome o = run_format(rt, "~:@(ab~a~)c", "x");
  EXPECT_TRUE(o.ok) << o.diagnostic << o.error;
  EXPECT_EQ(o.output, "***c");
}

}  // namespace
}  // namespace tildefmt::testing
