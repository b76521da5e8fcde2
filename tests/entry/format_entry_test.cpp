#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

struct LiteralCase {
  const char* control;
  const char* expected;
};

TEST(FormatEntry, LiteralTextAndTrailingTilde) {
  const LiteralCase cases[] = {
      {"", ""},          {"abc", "abc"}, {"abc~", "abc~"}, {"abc~:", "abc~"},
      {"abc~,", "abc~"}, {"~", "~"},     {"x~:@", "x~"},   {"é~", "é~"},
  };
  Runtime rt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    Outcome o = run_format(rt, c.control);
    EXPECT_TRUE(o.ok) << o.diagnostic;
    EXPECT_EQ(o.output, c.expected);
    EXPECT_EQ(o.diagnostic, "");
  }
}

TEST(FormatEntry, UnknownDirectiveIsReportedWithMarker) {
  Runtime rt;
  Outcome o = run_format(rt, "ab~zcd");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "format: error in argument parsing");
  EXPECT_EQ(o.diagnostic,
            "FORMAT: unknown control character `z', POS: \"ab~z<--cd\", ARGS: (#f \"ab~zcd\")\n");
}

TEST(FormatEntry, StringDestinationAppendsWithoutChangingIt) {
  Runtime rt;
  Value dest = make_string("x=");
  Value result = rt.call("format", {dest, make_string("abc")});
  EXPECT_EQ(string_utf8(result), "x=abc");
  EXPECT_EQ(string_utf8(dest), "x=");
}

TEST(FormatEntry, PortDestinationReceivesOutput) {
  Runtime rt;
  Value port = open_output_string();
  Value result = rt.call("format", {port, make_string("abc")});
  EXPECT_TRUE(eq(result, Value::boolean(true)));
  EXPECT_EQ(get_output_string(port), "abc");
  rt.set_current_output_port(port);
  rt.call("format", {Value::boolean(true), make_string("def")});
  EXPECT_EQ(get_output_string(port), "abcdef");
}

// Repeated calls to a port are written from the control string's plan;
// each leaves the port, the result and the globals as the interpreter does.
TEST(FormatEntry, RepeatedPortCallsLeaveWhatTheInterpreterLeaves) {
  const char* controls[] = {"~a items ~a~%", "~{~a~^, ~}|~5,'0d", "~:[no~;yes~] ~s"};
  Runtime planned;
  Runtime reference(InterpreterMode::reference);
  for (const char* control : controls) {
    SCOPED_TRACE(control);
    for (bool to_current : {false, true}) {
      Value ports[2] = {open_output_string(), open_output_string()};
      Runtime* runtimes[2] = {&planned, &reference};
      // One string, as a program that repeats a call passes it.
      Value text = make_string(control);
      planned.set_current_output_port(ports[0]);
      reference.set_current_output_port(ports[1]);
      for (int call = 0; call < 3; ++call) {
        std::string seen[2];
        for (int r = 0; r < 2; ++r) {
          Runtime& rt = *runtimes[r];
          Value data = list({integer(call), make_string("b")});
          Value result =
              rt.call("format", {to_current ? Value::boolean(true) : ports[r], text, data, integer(7)});
          EXPECT_TRUE(eq(result, Value::boolean(true)));
          EXPECT_TRUE(eq(rt.get("format:destination"), ports[r]));
          seen[r] = get_output_string(ports[r]) + "|" + string_utf8(rt.get("format:output-buffer")) + "|" +
                    write_string(rt.get("format:args"));
        }
        EXPECT_EQ(seen[0], seen[1]) << "call " << call;
      }
    }
  }
}

// Runtime::format hands the same text in as the same control string while
// that string is unchanged; a program that changed it in place (through
// format:args) gets a fresh string for the text next time.
TEST(FormatEntry, FormatFromCxxTextKeepsItsControlStringUntilChanged) {
  Runtime rt;
  EXPECT_EQ(rt.format("a~a", {integer(1)}), "a1");
  Value first = car(cdr(rt.get("format:args")));
  EXPECT_EQ(rt.format("a~a", {integer(2)}), "a2");
  EXPECT_TRUE(eq(car(cdr(rt.get("format:args"))), first));
  rt.call("string-set!", {first, integer(0), Value::character(U'b')});
  EXPECT_EQ(rt.format("a~a", {integer(3)}), "a3");
  EXPECT_FALSE(eq(car(cdr(rt.get("format:args"))), first));
  EXPECT_EQ(string_utf8(first), "b~a");
}

}  // namespace
}  // namespace tildefmt::testing
