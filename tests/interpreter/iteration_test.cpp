#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/limits.hpp"
#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

using Case = FormatCase;

TEST(Iteration, FourKindsOfPasses) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~{~a~^, ~}", "(1 2 3)", "1, 2, 3"},
                         {"~{~a~}", "()", ""},
                         {"~:{~a~:}", "()", ""},
                         {"~{~a~a ~}", "(1 2 3 4)", "12 34 "},
                         {"~:{~a~}", "((1) (2 3))", "12"},
                         {"~:{~a~^-~a~}", "((1 2) (3))", "1-23"},
                         {"~@{~a~}", "1 2 3", "123"},
                         {"~@{~a~^, ~}", "1 2 3", "1, 2, 3"},
                         {"~:@{~a~}", "(1) (2)", "12"},
                         {"~:@{~a~^-~a~}", "(1 2) (3)", "1-23"},
                         // The count of ~@{ is the position reached, of ~:@{ the passes done.
                         {"~2@{~a~}~a", "1 2 3", "123"},
                         {"~1:@{~a~}~a", "(1 2) x", "1x"},
                         // An empty body is taken from the arguments first.
                         {"~{~}", "\"~a \" (1 2)", "1 2 "},
                         {"~@{~}", "\"<~a>\" 1 2", "<1><2>"},
                         {"~:{~}", "\"~a~a,\" ((1 2) (3 4))", "12,34,"},
                         // No pass, so a body that is no string is never run.
                         {"~{~}", "5 ()", ""},
                     });
}

// The numbers 1 to n, each followed by `after` except the last.
std::string numbers_up_to(int n, const std::string& after) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + (i < n ? after : "");
  return text;
}

// Without a count a loop goes on while arguments remain: the default of 100
// counts only the passes that took no argument.
TEST(Iteration, DefaultLimitCountsOnlyPassesThatTakeNothing) {
  Runtime rt;
  std::string rest_args = numbers_up_to(150, " ");
  std::string data = "(" + rest_args + ")";
  std::string sublists = "(" + numbers_up_to(150, ") (") + ")";
  std::string sublist_data = "(" + sublists + ")";
  std::string pairs;
  for (int i = 1; i <= 150; i += 2) pairs += std::to_string(i) + std::to_string(i + 1) + ";";
  expect_outputs(rt, {
                         {"~{~a~^,~}", data.c_str(), numbers_up_to(150, ",")},
                         {"~@{~a~^,~}", rest_args.c_str(), numbers_up_to(150, ",")},
                         {"~:{~a~}", sublist_data.c_str(), numbers_up_to(150, "")},
                         {"~:@{~a~}", sublists.c_str(), numbers_up_to(150, "")},
                         {"~{~a~a;~}", data.c_str(), pairs},
                         // A body that takes nothing still ends after 100 passes.
                         {"~{x~}", "(1)", std::string(100, 'x')},
                         {"~{~}", "\"\" (1 2)", ""},
                         {"~{~a~}|~2{~a~}|~{~a~:}", (data + " " + data + " " + data).c_str(),
                          numbers_up_to(150, "") + "|12|1"},
                     });
}

TEST(Iteration, PassLimits) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~{x~}", "(1)", std::string(100, 'x')},
                         {"~{x~:}", "(1)", "x"},
                         {"~3{x~}", "(1)", "xxx"},
                         {"~v{x~}", "2 (1)", "xx"},
                         {"~v{x~}", "2.0 (1)", "xx"},
                         {"~0{~a~}", "(1 2)", ""},
                         {"~2{~a~}", "(1 2 3)", "12"},
                         {"~1:{~a~}", "((1) (2))", "1"},
                         // ~:} runs once even when the list is long.
                         {"~{~a~:}", "(1 2 3)", "1"},
                         // A nested ~:} sets the limit of an outer iteration without a count.
                         {"~{~{~a~:}~}", "((1 2) (3))", "1"},
                         {"~{~{~a~}~}", "((1 2) (3))", "123"},
                     });
}

TEST(Iteration, EscapeByComparison) {
  Runtime rt;
  expect_outputs(rt, {
                         {"a~0^b", "", "a"},
                         {"a~1^b", "", "ab"},
                         {"a~3,3^b", "", "a"},
                         {"a~1,2^b", "", "ab"},
                         {"a~v,v^b", "1.0 1", "a"},
                         {"a~1,2,3^b", "", "a"},
                         {"a~2,2,3^b", "", "a"},
                         {"a~3,2,1^b", "", "ab"},
                         {"a~1,3,2^b", "", "ab"},
                         {"a~v^b", "0", "a"},
                         {"a~#^b", "", "a"},
                         {"~a~^ and ~a", "1", "1"},
                         {"~a~^ and ~a", "1 2", "1 and 2"},
                     });
}

TEST(Iteration, EscapeInsideBodies) {
  Runtime rt;
  expect_outputs(rt, {
                         // While collected # counts the top run's arguments; in a pass, the pass's.
                         {"~{~a~#^, ~}", "(1 2 3)", "1, 2, 3"},
                         // A pass ended by a comparison lets the iteration go on.
                         {"~{~a~#,1^.~}", "(1 2 3 4)", "1.2.34."},
                         // Met while the body is collected, ~^ waits even with no argument left.
                         {"~@{~a~^,~}x", "", "x"},
                         // ~^ with no parameters, met at depth two while collecting and
                         // with no argument left, ends the top run.
                         {"a~@{~{~^~}~}b", "", "a"},
                     });
  expect_diagnostics(rt, {
                             // The ~0^ ends the top run while the body is collected.
                             {"~{~0^~}", "(1)", "1 superfluous argument"},
                             {"~{~a", "(1)", "1 superfluous argument"},
                         });
}

TEST(Iteration, EscapeDisablesTheCaseConversion) {
  Runtime rt;
  expect_outputs(rt, {{"~(~{~a~^, ~}~)", "(\"X\" \"Y\")", "X, Y, "}});
}

TEST(Iteration, Errors) {
  Runtime rt;
  expect_diagnostics(
      rt, {
              {"~}", "", "missing ~{, POS: \"~}<--\""},
              {"~{~a~@}", "(1)", "illegal modifier, POS: \"~{~a~@}<--\""},
              {"~{~a~2:@}", "(1)", "illegal modifier, POS: \"~{~a~2:@}<--\""},
              {"~{~a~2}", "(1)", "no parameters allowed in ~}, POS: \"~{~a~2}<--\""},
              {"~{~{~a~2}~}", "(1)", "no parameters allowed in ~}, POS: \"~{~{~a~2}<--~}\""},
              {"~1,2{~a~}", "(1)", "one positive integer parameter expected, POS: \"~1,2{<--~a~}\""},
              {"~{~a~}", "", "missing argument(s)"},
              {"~{~}", "", "missing argument(s)"},
              {"~{~a~}", "5", "expected a list argument, POS: \"~{~a~}<--\""},
              {"~{~a~}", "(1 . 2)", "expected a list argument, POS: \"~{~a~}<--\""},
              {"~:{~a~}", "(1)", "expected a list of lists argument, POS: \"~:{~a~}<--\""},
              {"~:{~a~}", "((1) 2)", "expected a list of lists argument, POS: \"~:{~a~}<--\""},
              {"~:@{~a~}", "1", "expected list arguments, POS: \"~:@{~a~}<--\""},
              {"~1,2,3,4^", "", "too much parameters, POS: \"~1,2,3,4^<--\""},
              {"~,3^", "", "~^ expects numeric parameters, POS: \"~,3^<--\""},
              {"~v^", "x", "~^ expects numeric parameters, POS: \"~v^<--\""},
          });
}

TEST(Iteration, BodyFromANonStringArgumentIsAHostError) {
  Runtime rt;
  Outcome o = run_format(rt, "~{~}", "5 (1)");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "string-length: not a string");
  EXPECT_EQ(o.diagnostic, "");
}

TEST(Iteration, CircularListIsNotAList) {
  Runtime rt;
  // The report is caught at format:error, before any printing of the cycle.
  std::string reported;
  rt.set("format:error", procedure("error", [&](auto args) -> Value {
           reported = string_utf8(args[0]);
           throw Error("reported");
         }));
  Value cycle = list({integer(1), integer(2)});
  set_cdr(cdr(cycle), cycle);
  EXPECT_THROW(rt.call("format", {Value::boolean(false), make_string("~{~a~}"), cycle}), Error);
  EXPECT_EQ(reported, "expected a list argument, POS: \"~a\"");
  break_cycles(cycle);
}

TEST(Iteration, MillionElementsInOnePassEach) {
  constexpr std::int64_t k_count = 1'000'000;
  Value items = Value::null();
  for (std::int64_t i = 0; i < k_count; ++i) items = cons(integer(i % 10), std::move(items));
  Runtime rt;
  Value listed = rt.call("format", {Value::boolean(false), make_string("~1000000{~a~}"), items});
  EXPECT_EQ(string_utf8(listed).size(), static_cast<std::size_t>(k_count));
  // Without a count the whole list is taken too.
  Value whole = rt.call("format", {Value::boolean(false), make_string("~{~a~}"), items});
  EXPECT_EQ(string_utf8(whole), string_utf8(listed));

  std::vector<Value> call{Value::boolean(false), make_string("~1000000@{~a~}")};
  for (Value p = items; p.is_pair(); p = cdr(p)) call.push_back(car(p));
  Value rest = rt.call("format", call);
  EXPECT_EQ(string_utf8(rest), string_utf8(listed));
}

// Control string and argument data whose innermost text runs at the given
// depth of nested runs (the top run counts as the first); it prints x.
struct NestingCase {
  const char* kind;
  std::function<std::pair<std::string, std::string>(int depth)> make;
};

std::string repeated(const char* piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(Nesting, AtAndPastTheLimit) {
  const NestingCase cases[] = {
      {"clauses",
       [](int d) {
         return std::pair{repeated("~0[", d - 1) + "x" + repeated("~]", d - 1), std::string()};
       }},
      {"passes",
       [](int d) {
         return std::pair{repeated("~1@{", d - 1) + "x" + repeated("~}", d - 1) + "~*", std::string("1")};
       }},
      {"indirect strings",
       [](int d) {
         return std::pair{std::string("~@?"), repeated("\"~@?\" ", d - 2) + "\"x\""};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Runtime rt;
    auto [control, args] = c.make(limits::k_max_run_depth);
    Outcome at_limit = run_format(rt, control, args);
    EXPECT_TRUE(at_limit.ok) << at_limit.diagnostic << at_limit.error;
    EXPECT_EQ(at_limit.output, "x");

    // One level more is refused; the report is caught where it is raised.
    std::string reported;
    rt.set("format:error", procedure("error", [&](auto a) -> Value {
             reported = string_utf8(a[0]);
             throw Error("reported");
           }));
    std::tie(control, args) = c.make(limits::k_max_run_depth + 1);
    Outcome past = run_format(rt, control, args);
    EXPECT_FALSE(past.ok);
    EXPECT_EQ(reported, "control string nested too deeply");
  }
}

TEST(Iteration, PassesGoThroughTheBindingOfFormatWork) {
  Runtime rt;
  Value builtin = rt.get("format:format-work");
  std::vector<std::string> seen;
  // The top-level run is the built-in; each pass then reaches this procedure.
  rt.set("format:format-work", procedure("work", [&](auto args) {
           seen.push_back(write_string(args[0]) + " " + write_string(args[1]));
           return seen.size() == 1 ? rt.apply(builtin, args) : integer(1);
         }));
  Outcome o = run_format(rt, "~{ab~}", "(1 2 3)");
  EXPECT_TRUE(o.ok) << o.diagnostic << o.error;
  EXPECT_EQ(seen, (std::vector<std::string>{"\"~{ab~}\" ((1 2 3))", "\"ab\" (1 2 3)", "\"ab\" (2 3)",
                                            "\"ab\" (3)"}));
}

}  // namespace
}  // namespace tildefmt::testing
