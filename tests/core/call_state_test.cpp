#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

TEST(CallState, TrueDestinationWritesToTheCurrentOutputPortAndReturnsTrue) {
  Runtime rt;
  Value out = open_output_string();
  rt.set_current_output_port(out);
  Outcome o = run_format(rt, "abc", "", Value::boolean(true));
  EXPECT_TRUE(o.ok) << o.diagnostic << o.error;
  EXPECT_EQ(o.output, "#t");
  EXPECT_EQ(get_output_string(out), "abc");
}

// An error in a nested run abandons the whole call: output of the passes or
// runs already done never reaches the port.
TEST(CallState, ErrorInANestedRunDeliversNothing) {
  struct Case {
    const char* control;
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"ab~{~a~z~}", "(1 2)", "unknown control character `z', POS: \"~a~z<--\""},
      {"ab~:{~a~}", "((1) (2) 3)", "expected a list of lists argument, POS: \"ab~:{~a~}<--\""},
      {"ab~@?", "\"~a~a\" 1", "missing argument(s)"},
  };
  Runtime rt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    Value port = open_output_string();
    Outcome o = run_format(rt, c.control, c.args, port);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "format: error in argument parsing");
    EXPECT_EQ(o.diagnostic, diagnostic_line(c.message, std::string("(#<output-port> \"") + c.control + "\" " +
                                                           c.args + ")"));
    EXPECT_EQ(get_output_string(port), "");
  }
}

// Collection mode reads format:parameter-characters at each test.
TEST(CallState, ParameterCharactersAreReadWhenABodyIsCollected) {
  Runtime rt;
  rt.set("format:parameter-characters", read("(#\\0 #\\1)"));
  // Without v in the list, ~va is text of the clause and takes nothing.
  Outcome without_v = run_format(rt, "~[~va~;b~] ~a", "1 x");
  EXPECT_TRUE(without_v.ok) << without_v.diagnostic << without_v.error;
  EXPECT_EQ(without_v.output, "b x");
  // A character added to the list is recognised there, but dispatched as usual.
  rt.set("format:parameter-characters", read("(#\\z)"));
  Outcome with_z = run_format(rt, "~[a~zb~]", "1");
  EXPECT_FALSE(with_z.ok);
  EXPECT_EQ(with_z.diagnostic,
            diagnostic_line("unknown control character `z', POS: \"~[a~z<--b~]\"", "(#f \"~[a~zb~]\" 1)"));
}

TEST(CallState, ParameterCharactersThatAreNoListAreHostErrors) {
  Runtime rt;
  Value ring = read("(#\\0)");
  set_cdr(ring, ring);
  // A cycle that starts after the first elements, and holds the character.
  Value late = read("(#\\0 #\\1 #\\2 #\\3)");
  set_cdr(cdr(cdr(cdr(late))), cdr(late));
  struct Case {
    Value characters;
    const char* control;
    const char* error;  // empty: the call succeeds
  };
  const Case cases[] = {
      {integer(5), "~[~a~]", "append: format:parameter-characters is not a list"},
      {ring, "~[~a~]", "append: format:parameter-characters is a circular list"},
      {late, "~[~a~]", "append: format:parameter-characters is a circular list"},
      {late, "~[~3[a~]~]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(write_string(c.characters) + " " + c.control);
    rt.set("format:parameter-characters", c.characters);
    Outcome o = run_format(rt, c.control, "0");
    EXPECT_EQ(o.ok, *c.error == '\0') << o.error;
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.diagnostic, "");
  }
  break_cycles(ring);
  break_cycles(late);
}

// format:error called by a program outside any format call reports the
// arguments of no call, and still signals the host error.
TEST(CallState, FormatErrorOutsideACall) {
  Runtime rt;
  Value err = open_output_string();
  rt.set_current_error_port(err);
  try {
    rt.call("format:error", {make_string("x ~a ~~"), integer(1)});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "format: error in argument parsing");
  }
  EXPECT_EQ(get_output_string(err), "FORMAT: x 1 ~, ARGS: #f\n");
}

// format:format-work called by a program appends to the buffer and returns
// the count it used.
TEST(CallState, FormatWorkCalledDirectly) {
  Runtime rt;
  Value used = rt.call("format:format-work", {make_string("ab~a"), list({integer(1), integer(2)})});
  EXPECT_TRUE(eq(used, integer(1)));
  EXPECT_EQ(string_utf8(rt.get("format:output-buffer")), "ab1");
}

TEST(CallState, GlobalsAfterACall) {
  Runtime rt;
  rt.format("~(ab", {});
  // A conversion left open stays in place until the next call resets it.
  EXPECT_TRUE(eq(rt.get("format:case-conversion"), rt.get("string-downcase")));
  EXPECT_EQ(write_string(rt.get("format:args")), "(#f \"~(ab\")");

  rt.set_current_error_port(open_output_string());
  EXPECT_THROW(rt.call("format", {Value::boolean(false), make_string("~z")}), Error);
  // The last diagnostic call's state is what an error leaves behind.
  EXPECT_TRUE(eq(rt.get("format:destination"), rt.current_error_port()));
  EXPECT_EQ(write_string(rt.get("format:args")), "(#<output-port> \", ARGS: ~a~%\" (#f \"~z\"))");
  EXPECT_EQ(string_utf8(rt.get("format:output-buffer")), ", ARGS: (#f \"~z\")\n");
}

}  // namespace
}  // namespace tildefmt::testing
