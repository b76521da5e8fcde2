/*
 * Checks what a fresh Runtime binds at load time and how the formatter uses those bindings
 * afterwards. The first tests read the globals before any call has run: their values, their order
 * and which two share one procedure. The later ones rebind a global with `set` and then call,
 * which shows whether a procedure looks the name up at call time or kept the value it was given
 * earlier. Each test builds its own Runtime, because buffer, hooks and ports are state that stays
 * in it from one call to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

TEST(Globals, LoadTimeValues) {
  Runtime rt;
  // The buffer starts as an empty string, not as #f like the globals in the loop below, so output
  // can be appended to it at once.
  EXPECT_TRUE(string_length(rt.get("format:output-buffer")) == 0);
  for (const char* name : {"format:destination", "format:flush-output", "format:case-conversion",
                           "format:error-continuation", "format:args"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(rt.get(name).is_false());
  }
  // An empty list here, where the globals above hold #f; the two are different values.
  EXPECT_TRUE(rt.get("format:custom-types").is_null());
  EXPECT_EQ(string_utf8(rt.get("format:version")), "2.2");
  // `eq` holds for a symbol made separately by the test, so the comparison is by identity and not
  // by spelling.
  EXPECT_TRUE(eq(rt.get("format:scheme-system"), symbol("gambit")));
  EXPECT_TRUE(eq(rt.get("format:form-feed"), Value::character(12)));
  EXPECT_TRUE(eq(rt.get("format:tab"), Value::character(9)));
  EXPECT_EQ(write_string(rt.get("format:parameter-characters")),
            "(#\\0 #\\1 #\\2 #\\3 #\\4 #\\5 #\\6 #\\7 #\\8 #\\9 #\\- #\\+ #\\v #\\# #\\')");
}

TEST(Globals, CharacterNamesVector) {
  Runtime rt;
  Value names = rt.get("format:ascii-non-printable-charnames");
  ASSERT_TRUE(names.is_vector());
  // The index is the character code: "nul" at 0, "nl" at 10, "esc" at 27 and "space" at 32, 33
  // entries in all. An entry added, dropped or moved would misname every code after it.
  EXPECT_EQ(write_string(names),
            "#(\"nul\" \"soh\" \"stx\" \"etx\" \"eot\" \"enq\" \"ack\" \"bel\" \"bs\" \"ht\" \"nl\" \"vt\" "
            "\"np\" \"cr\" \"so\" \"si\" \"dle\" \"dc1\" \"dc2\" \"dc3\" \"dc4\" \"nak\" \"syn\" \"etb\" "
            "\"can\" \"em\" \"sub\" \"esc\" \"fs\" \"gs\" \"rs\" \"us\" \"space\")");
}

TEST(Globals, BoundInLoadOrderWithFormatLast) {
  Runtime rt;
  std::vector<std::string> names = rt.global_names();
  const std::vector<std::string> expected = {"format:scheme-system",
                                             "format:pp",
                                             "format:form-feed",
                                             "format:tab",
                                             "format:force-output",
                                             "format:abort",
                                             "format:custom-types",
                                             "format:char->string",
                                             "format:ascii-non-printable-charnames",
                                             "format:version",
                                             "format:destination",
                                             "format:output-buffer",
                                             "format:flush-output",
                                             "format:case-conversion",
                                             "format:error-continuation",
                                             "format:args",
                                             "format:out-str",
                                             "format:out-char",
                                             "format:error",
                                             "format:format",
                                             "format:parameter-characters",
                                             "format:format-work",
                                             "format:obj->str-padded",
                                             "format:num->str-padded",
                                             "format:pad-str",
                                             "obj->string",
                                             "string-upcase",
                                             "string-downcase",
                                             "string-capitalize",
                                             "string-capitalize-first",
                                             "format"};
  // Has to be fatal: with fewer than the 31 expected names, the iterator range below would run
  // past the end of `names`.
  ASSERT_GE(names.size(), expected.size());
  // Only the leading names are compared, so further globals may follow `format` without failing
  // the test.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(expected.size())),
            expected);
  EXPECT_TRUE(eq(rt.get("format"), rt.get("format:format")));
}

TEST(Globals, FormatIsBoundByValue) {
  Runtime rt;
  Value original = rt.get("format");
  // `format` holds the procedure itself and not a reference to the name `format:format`, so this
  // replacement, which returns #f, is not what runs below.
  rt.set("format:format", procedure("other", [](auto) { return Value::boolean(false); }));
  EXPECT_TRUE(eq(rt.get("format"), original));
  EXPECT_EQ(rt.format("abc", {}), "abc");
}

TEST(Globals, RuntimesAreIndependent) {
  Runtime a;
  Runtime b;
  a.set("format:version", make_string("changed"));
  EXPECT_EQ(string_utf8(b.get("format:version")), "2.2");
  // An unknown name throws instead of yielding a default value.
  EXPECT_THROW(a.get("no-such-global"), Error);
}

TEST(OutputPrimitives, OutCharAppliesTheCaseConversion) {
  Runtime rt;
  rt.set("format:case-conversion", rt.get("string-upcase"));
  // The primitives are called directly, with no `format` call around them, so the text gathers in
  // the buffer across both calls.
  rt.call("format:out-char", {Value::character('a')});
  EXPECT_EQ(string_utf8(rt.get("format:output-buffer")), "A");
  // #t is neither #f nor a procedure. The text then goes in unconverted: "bC" is added to the
  // earlier "A", giving "AbC".
  rt.set("format:case-conversion", Value::boolean(true));
  rt.call("format:out-str", {make_string("bC")});
  EXPECT_EQ(string_utf8(rt.get("format:output-buffer")), "AbC");
}

TEST(OutputPrimitives, BufferReadOnceNeverChangesLater) {
  Runtime rt;
  rt.call("format:out-str", {make_string("ab")});
  // Holds the value across a later write: `seen` has to stay "ab" while the global moves on to
  // "abcd", so appending may not alter a string already handed out.
  Value seen = rt.get("format:output-buffer");
  rt.call("format:out-str", {make_string("cd")});
  EXPECT_EQ(string_utf8(seen), "ab");
  EXPECT_EQ(string_utf8(rt.get("format:output-buffer")), "abcd");
  // The next write continues from whatever the global holds, here "x" and not the earlier "abcd".
  rt.set("format:output-buffer", make_string("x"));
  rt.call("format:out-char", {Value::character('y')});
  EXPECT_EQ(string_utf8(rt.get("format:output-buffer")), "xy");
}

TEST(OutputPrimitives, ReboundOutStrSeesEveryLiteralCharacter) {
  Runtime rt;
  std::vector<std::string> pieces;
  rt.set("format:out-str", procedure("record", [&](std::span<const Value> a) {
           pieces.push_back(string_utf8(a[0]));
           return Value::unspecified();
         }));
  Value result = rt.call("format", {Value::boolean(false), make_string("ab")});
  // Literal text reaches the hook one character at a time, as one-character strings.
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b"}));
  // The hook stores nothing in the buffer, so the call's string result is empty.
  EXPECT_EQ(string_utf8(result), "");
}

// Everything a call shows: its result, what reached the destination port
// and the current output port, the diagnostic and the host error.
std::string observed(Runtime& rt, const char* control, const char* args_data) {
  // Two separate ports, so text that lands on the wrong one changes the observed string.
  Value destination = open_output_string();
  Value current = open_output_string();
  rt.set_current_output_port(current);
  Outcome o = run_format(rt, control, args_data, destination);
  return o.output + "|" + get_output_string(destination) + "|" + get_output_string(current) + "|" +
         o.diagnostic + "|" + o.error;
}

// The usual way to extend a hook: keep the built-in, bind the global to a
// wrapper that calls it. The saved built-in does its own work, while the
// formatter's other procedures still reach the wrapper through the binding.
TEST(Globals, SavedBuiltinsDoTheirOwnWork) {
  struct Case {
    const char* global;
    const char* control;
    const char* args;
  };
  // Each control is picked to reach its global. The rows for `format:error`, `format:abort` and
  // `format:format` give `~a` no argument, which sends the call down the error path.
  const std::vector<Case> cases{
      {"format:out-str", "x~ay~az", "1 2"},
      {"format:out-char", "ab~%", ""},
      {"obj->string", "~a/~s", "sym \"q\""},
      {"format:char->string", "~@c", "#\\a"},
      {"format:pad-str", "~5a|~3d", "1 2"},
      {"format:obj->str-padded", "~5a", "1"},
      {"format:num->str-padded", "~5,'0x", "255"},
      {"format:format-work", "~a~{~a~}~?", "1 (2 3) \"~a\" (4)"},
      {"format:error", "~a", ""},
      {"format:abort", "~a", ""},
      {"format:pp", "~y", "(a b)"},
      {"format:force-output", "ab~!", ""},
      {"string-upcase", "~:@(ab~)", ""},
      {"string-downcase", "~(AB~)", ""},
      {"string-capitalize", "~:(ab cd~)", ""},
      {"string-capitalize-first", "~@(ab cd~)", ""},
      {"format:format", "~a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.global);
    // The expected text comes from an untouched Runtime, so nothing the plain call leaves behind
    // can affect the wrapped one.
    Runtime plain;
    std::string expected = observed(plain, c.control, c.args);
    Runtime rt;
    // Must be read before the rebinding below; read afterwards it would be the wrapper, which
    // would then call itself without end.
    Value saved = rt.get(c.global);
    int calls = 0;
    // The wrapper refers to `calls` and `saved` by reference, so it may only be called within this
    // pass of the loop.
    rt.set(c.global, procedure("counting", [&](std::span<const Value> a) {
             ++calls;
             return rt.apply(saved, a);
           }));
    EXPECT_EQ(observed(rt, c.control, c.args), expected);
    // Without this, a row whose control never reaches the global would pass simply because the
    // output is unchanged.
    EXPECT_GT(calls, 0);
  }
}

}  // namespace
}  // namespace tildefmt::testing
