/*
 * Runs control strings through `format` and compares what comes back with tables of expected text,
 * formatter diagnostics or host errors, one group of directives per test. A table usually shares
 * one Runtime among its rows, so a global changed with `rt.set` stays in force for the later rows
 * and tables of that test until it is set again. Where the output text can't show the behaviour, a
 * test binds a module global such as `format:out-str` or `format:pp` to a procedure that records
 * its arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

using OutputCase = FormatCase;
using DiagnosticCase = FormatCase;

// A call that has to fail outside the formatter's own checks. `error` is compared with the whole
// message, so a change of wording there shows up here.
struct HostErrorCase {
  const char* control;
  const char* args;
  const char* error;
};

// Host errors carry no formatter diagnostic.
void expect_host_errors(Runtime& rt, const std::vector<HostErrorCase>& cases) {
  // The expectations don't end the loop, so a failing row still lets the later rows run, and the
  // trace tells which row it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("control: ") + c.control + "  args: " + c.args);
    Outcome o = run_format(rt, c.control, c.args);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.diagnostic, "");
  }
}

TEST(CountDirectives, OutputCountCopiesOfTheirCharacter) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~%", "", "\n"},
                         {"~0%", "", ""},
                         {"~3%", "", "\n\n\n"},
                         {"~&", "", "\n"},
                         {"a~&~&b", "", "a\n\nb"},
                         {"~2&", "", "\n\n"},
                         {"~_", "", " "},
                         {"~4_", "", "    "},
                         {"~~", "", "~"},
                         {"~3~", "", "~~~"},
                         {"~|", "", "\f"},
                         {"~2|", "", "\f\f"},
                         {"~T", "", "\t"},
                         {"abc~4T", "", "abc\t\t\t\t"},
                         {"~'a_", "", std::string(97, ' ')},
                         {"~v%", "2", "\n\n"},
                         {"x~v~", "0", "x"},
                         {"~v%", "2.0", "\n\n"},
                     });
}

// An empty first parameter before a comma is refused as well, although leaving out all parameters
// is fine. The `<--` mark follows the directive's own character: in `ab~v~cd` the second tilde is
// that character, so the mark falls before `cd`.
TEST(CountDirectives, RejectAnythingButOneNonNegativeInteger) {
  Runtime rt;
  expect_diagnostics(rt,
                     {
                         {"~-1%", "", "one positive integer parameter expected, POS: \"~-1%<--\""},
                         {"~1,2%", "", "one positive integer parameter expected, POS: \"~1,2%<--\""},
                         {"~,1_", "", "one positive integer parameter expected, POS: \"~,1_<--\""},
                         {"ab~v~cd", "#f", "one positive integer parameter expected, POS: \"ab~v~<--cd\""},
                         {"~vT", "\"3\"", "one positive integer parameter expected, POS: \"~vT<--\""},
                         {"~-2|", "", "one positive integer parameter expected, POS: \"~-2|<--\""},
                     });
}

// The limit is 2 to the power 30. The first row is one above it; the second doesn't fit in 64
// bits, so the count must reach the message without being narrowed on the way.
TEST(CountDirectives, RefuseCountsNoStringCanHold) {
  Runtime rt;
  expect_host_errors(
      rt,
      {
          {"~v%", "1073741825", "make-string: length 1073741825 exceeds the limit of 1073741824 characters"},
          {"~v_", "100000000000000000000000",
           "make-string: length 100000000000000000000000 exceeds the limit of 1073741824 characters"},
      });
}

TEST(CountDirectives, PageAndTabReadTheirGlobalsAtEachUse) {
  Runtime rt;
  rt.set("format:tab", character(U'>'));
  rt.set("format:form-feed", character(U'='));
  expect_outputs(rt, {{"~T|~3T", "", ">|>>>"}, {"~|~2|", "", "==="}});
  // `~0T` would write nothing, yet it fails too: the global is checked whatever the count is.
  rt.set("format:tab", integer(9));
  rt.set("format:form-feed", symbol("page"));
  expect_host_errors(rt, {
                             {"~T", "", "format:tab: not a character: 9"},
                             {"~0T", "", "format:tab: not a character: 9"},
                             {"~|", "", "format:form-feed: not a character: page"},
                         });
}

// The plain form drops the newline and the whitespace after it, further newlines included. A colon
// keeps the whitespace, `@` keeps the newline, and both together act like the plain form;
// parameters have no effect. When the whitespace runs to the end of the control string, the plain
// form leaves its last character: two blanks after the newline give `a` and one blank.
TEST(TildeNewline, JoinsLinesKeepingWhatItsModifierSays) {
  Runtime rt;
  expect_outputs(rt, {
                         {"a~\n   b", "", "ab"},
                         {"a~:\n \t b", "", "a \t b"},
                         {"a~@\n   b", "", "a\nb"},
                         {"a~:@\n   b", "", "ab"},
                         {"a~\n  \n\n  b", "", "ab"},
                         {"a~5,6\n  b", "", "ab"},
                         {"a~\n", "", "a"},
                         {"a~\n  ", "", "a "},
                         {"a~:\n  ", "", "a  "},
                         {"a~@\n", "", "a\n"},
                     });
  // A carriage return doesn't count as a newline; it is looked up as a directive and appears raw
  // in the message.
  expect_diagnostics(rt, {{"a~\rb", "", "unknown control character `\r', POS: \"a~\r<--b\""}});
}

// Padding goes to the right, or to the left with `@`. The quotes of `~S` count towards the width,
// so `~5:@S` has nothing to add to the five characters of `"abc"`. A negative width is a maximum:
// `~-2A` cuts `abc` to two characters, the last of them `>`. Strings and characters inside a list
// keep their read syntax even under `~A`.
TEST(ObjectDirectives, RenderAndPadTheArgument) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~A", "\"abc\"", "abc"},
                         {"~a", "\"abc\"", "abc"},
                         {"~S", "\"abc\"", "\"abc\""},
                         {"~5A|", "\"abc\"", "abc  |"},
                         {"~5@A|", "\"abc\"", "  abc|"},
                         {"~5:@S|", "\"abc\"", "\"abc\"|"},
                         {"~7@S|", "\"abc\"", "  \"abc\"|"},
                         {"~5,,,'*A", "\"abc\"", "abc**"},
                         {"~-2A", "\"abc\"", "a>"},
                         {"~A ~S", "#\\x #\\x", "x #\\x"},
                         {"~A", "(\"x\" #\\y)", "(\"x\" #\\y)"},
                         {"~S", "sym", "sym"},
                     });
  expect_diagnostics(rt, {{"~A~A", "1", "missing argument(s)"}});
}

TEST(ObjectDirectives, ColonAloneAddsReadproof) {
  Runtime rt;
  // A procedure can't be written in the argument text of a table row, so this test calls `format`
  // directly.
  Value proc = procedure("p", [](auto) { return Value::unspecified(); });
  struct Case {
    const char* control;
    const char* expected;
  };
  // The colon puts quotes around the text of an object that can't be read back, but not when `@`
  // is given too. In the last row the text is 12 characters wide, so width 16 adds four blanks on
  // the left.
  const Case cases[] = {
      {"~A", "#<procedure>"},   {"~:A", "\"#<procedure>\""},    {"~@A", "#<procedure>"},
      {"~:@A", "#<procedure>"}, {"~S", "#<procedure>"},         {"~:S", "\"#<procedure>\""},
      {"~:@S", "#<procedure>"}, {"~16:@A", "    #<procedure>"},
  };
  rt.set_current_error_port(open_output_string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    Value result = rt.call("format", {Value::boolean(false), make_string(c.control), proc});
    EXPECT_EQ(string_utf8(result), c.expected);
  }
}

// A parameter supplies the character by its code and leaves the arguments alone, which is why
// `~65C~A` still finds `x` for `~A`. With `v` the code itself comes from the arguments, so 97
// gives `#\a`.
TEST(CharacterDirective, WritesTheCharacterOrItsReadSyntax) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~C", "#\\a", "a"},
                         {"~:C", "#\\a", "a"},
                         {"~@C", "#\\a", "#\\a"},
                         {"~@C", "#\\space", "#\\space"},
                         {"~@C", "#\\newline", "#\\newline"},
                         {"~65C", "", "A"},
                         {"~65C~A", "x", "Ax"},
                         {"~'zC", "", "z"},
                         {"~v@C", "97", "#\\a"},
                         {"~233C", "", "\u00e9"},
                         {"~vC", "65.0", "A"},
                     });
}

// A number is taken as a code only when it arrives as a parameter. As the plain argument of `~@C`,
// 97 is refused.
TEST(CharacterDirective, Errors) {
  Runtime rt;
  expect_diagnostics(rt, {
                             {"~C", "\"a\"", "~c expects a character, POS: \"~C<--\""},
                             {"x~@C", "97", "~c expects a character, POS: \"x~@C<--\""},
                             {"~C", "", "missing argument(s)"},
                             {"~-1C", "", "one positive integer parameter expected, POS: \"~-1C<--\""},
                             {"~65,66C", "", "one positive integer parameter expected, POS: \"~65,66C<--\""},
                         });
  // These codes are non-negative integers, so they get past the parameter check and fail in the
  // conversion to a character. 55296 is the first surrogate and 1114112 is one past the last
  // Unicode code point.
  expect_host_errors(rt, {
                             {"~55296C", "", "integer->char: not a valid character code: 55296"},
                             {"~1114112C", "", "integer->char: not a valid character code: 1114112"},
                             {"~vC", "123456789012345678901234567890",
                              "integer->char: not a valid character code: 123456789012345678901234567890"},
                         });
}

// Only `~@C` calls the binding. `seen` holds the arguments of the latest call, so had plain `~C`
// called it too, `#\b` would be recorded instead of `#\a`.
TEST(CharacterDirective, ReadSyntaxComesFromTheObjToStringBinding) {
  Runtime rt;
  std::string seen;
  rt.set("obj->string", procedure("show", [&](auto args) {
           seen = write_string(list(args));
           return make_string("<c>");
         }));
  expect_outputs(rt, {{"~@C~C", "#\\a #\\b", "<c>b"}});
  EXPECT_EQ(seen, "(#\\a slashify)");
}

// The singular needs a value numerically equal to 1, so 1.0 qualifies while -1 and 1.5 don't. The
// colon steps back to the argument just used, letting `~D` and the suffix share one number.
TEST(PluralDirective, ChoosesTheSuffix) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~P", "1", ""},
                         {"~P", "0", "s"},
                         {"~P", "2", "s"},
                         {"~P", "1.5", "s"},
                         {"~P", "1.0", ""},
                         {"~P", "-1", "s"},
                         {"~@P", "1", "y"},
                         {"~@P", "2", "ies"},
                         {"~5,6P", "2", "s"},
                         {"~D item~:P", "3", "3 items"},
                         {"~D item~:P", "1", "1 item"},
                         {"~D famil~:@P", "1", "1 family"},
                         {"~D famil~:@P", "4", "4 families"},
                     });
  // `~:P` fails in the first row although an argument is waiting, because none has been used yet
  // that it could step back to.
  expect_diagnostics(rt, {
                             {"~:P", "1", "missing backward argument(s)"},
                             {"~P", "x", "~p expects a number argument, POS: \"~P<--\""},
                             {"~A~:@P", "x", "~p expects a number argument, POS: \"~A~:@P<--\""},
                             {"~P", "", "missing argument(s)"},
                         });
}

// Each directive hands its text to format:out-str in the pieces a case
// conversion would see.
TEST(TextDirectives, WriteInTheirPieces) {
  struct Case {
    const char* control;
    const char* args;
    std::vector<std::string> pieces;
  };
  // A zero count still hands over an empty piece, but `~P` for 1 hands over none. Padding travels
  // in one piece with its text, while whitespace kept by `~:` and a newline goes out one character
  // at a time.
  const Case cases[] = {
      {"~%~3%~0%", "", {"\n", "\n\n\n", ""}}, {"~5A", "\"ab\"", {"ab   "}},
      {"~S", "(a \"b\")", {"(a \"b\")"}},     {"~C~@C", "#\\a #\\b", {"a", "#\\b"}},
      {"~P~@P~P", "2 2 1", {"s", "ies"}},     {"~T~2_", "", {"\t", "  "}},
      {"~:\n  b", "", {" ", " ", "b"}},       {"~@\n  b", "", {"\n", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    // The recorder refers to this row's vector, so each row has its own Runtime and no later row
    // can call a recorder whose vector is gone.
    Runtime rt;
    std::vector<std::string> pieces;
    rt.set("format:out-str", procedure("record", [&](auto args) {
             pieces.push_back(string_utf8(args[0]));
             return Value::unspecified();
           }));
    Outcome o = run_format(rt, c.control, c.args);
    EXPECT_TRUE(o.ok) << o.diagnostic << o.error;
    EXPECT_EQ(pieces, c.pieces);
  }
}

// The first row has no argument either, so its message shows that the destination is checked
// before an argument is looked for.
TEST(PrettyPrintDirective, RefusesStringOutputBeforeTakingAnArgument) {
  Runtime rt;
  expect_diagnostics(rt, {
                             {"~Y", "", "~y not supported with string output, POS: \"~Y<--\""},
                             {"a~y", "(1 2)", "~y not supported with string output, POS: \"a~y<--\""},
                         });
}

TEST(PrettyPrintDirective, PrintsToTheCurrentOutputPortAheadOfTheBuffer) {
  Runtime rt;
  Value out = open_output_string();
  rt.set_current_output_port(out);
  Value datum = read("(define (f x) (list x \"s\" #\\c))");
  std::string pretty = pretty_string(datum);

  // A string given as the destination is accepted, and its text begins the result. The pretty text
  // isn't part of that result; it goes to the current output port.
  Outcome to_string = run_format(rt, "<~Y>", "(define (f x) (list x \"s\" #\\c))", make_string("so far:"));
  EXPECT_TRUE(to_string.ok) << to_string.diagnostic << to_string.error;
  EXPECT_EQ(to_string.output, "so far:<>");
  EXPECT_EQ(get_output_string(out), pretty);

  // `out` is still the current output port, so it receives a second copy while the destination
  // port gets only the literal text.
  Value port = open_output_string();
  Outcome to_port = run_format(rt, "<~Y>", "(define (f x) (list x \"s\" #\\c))", port);
  EXPECT_TRUE(to_port.ok) << to_port.diagnostic << to_port.error;
  EXPECT_EQ(get_output_string(port), "<>");
  EXPECT_EQ(get_output_string(out), pretty + pretty);

  // Here both texts share one port, which makes the order visible: `<` comes before `~Y` in the
  // control string but stays in the buffer until the pretty text has been written.
  Value fresh = open_output_string();
  rt.set_current_output_port(fresh);
  Outcome to_current = run_format(rt, "<~Y>", "(define (f x) (list x \"s\" #\\c))", Value::boolean(true));
  EXPECT_TRUE(to_current.ok) << to_current.diagnostic << to_current.error;
  EXPECT_EQ(get_output_string(fresh), pretty + "<>");
}

// The binding receives the datum as its sole argument and its return value is dropped, so
// `ignored` never reaches the port.
TEST(PrettyPrintDirective, CallsTheFormatPpBinding) {
  Runtime rt;
  std::vector<Value> seen;
  rt.set("format:pp", procedure("my-pp", [&](auto args) {
           seen.assign(args.begin(), args.end());
           return make_string("ignored");
         }));
  Value port = open_output_string();
  Outcome o = run_format(rt, "~Y~A", "(a b) c", port);
  EXPECT_TRUE(o.ok) << o.diagnostic << o.error;
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_TRUE(equal(seen[0], list({symbol("a"), symbol("b")})));
  EXPECT_EQ(get_output_string(port), "c");
  EXPECT_EQ(run_format(rt, "~Y", "", make_string("x")).diagnostic,
            "FORMAT: missing argument(s), ARGS: (\"x\" \"~Y\")\n");
}

TEST(FlushDirective, RequestsOneFlushOfAPortDestination) {
  Runtime rt;
  // Holds the arguments of the latest flush request; empty means that none was made since the last
  // clear.
  std::vector<Value> flushed;
  rt.set("format:force-output", procedure("record-flush", [&](auto args) {
           flushed.assign(args.begin(), args.end());
           return Value::unspecified();
         }));
  Value port = open_output_string();

  Outcome plain = run_format(rt, "~A", "1", port);
  EXPECT_TRUE(plain.ok);
  EXPECT_TRUE(flushed.empty());

  Outcome flushing = run_format(rt, "~!~A", "2", port);
  EXPECT_TRUE(flushing.ok) << flushing.diagnostic << flushing.error;
  EXPECT_EQ(get_output_string(port), "12");
  ASSERT_EQ(flushed.size(), 1U);
  EXPECT_TRUE(eq(flushed[0], port));

  // The recorder doesn't empty the vector by itself, so the port flushed above must be cleared
  // before checking that a string result asks for no flush.
  flushed.clear();
  Outcome to_string = run_format(rt, "a~!b", "");
  EXPECT_TRUE(to_string.ok);
  EXPECT_EQ(to_string.output, "ab");
  EXPECT_TRUE(flushed.empty());
}

}  // namespace
}  // namespace tildefmt::testing
