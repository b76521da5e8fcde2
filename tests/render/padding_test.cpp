/*
 * Checks how text is fitted into a column, first by calling format:pad-str itself and then through
 * format:obj->str-padded, which renders an object with obj->string and hands the text on with its
 * parameters. The second procedure is reached both by the ~A and ~S directives and by direct
 * calls. Error tables cover wrong types, ranges and the limit on string length. The last test
 * replaces both inner procedures with recorders to show which calls are made, with which arguments
 * and in which order.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "render/render_support.hpp"
#include "runtime/limits.hpp"

namespace tildefmt::testing {
namespace {

Value t() { return Value::boolean(true); }
Value f() { return Value::boolean(false); }

TEST(PadStr, FitsPadsOrCuts) {
  Runtime rt;
  struct Case {
    const char* text;
    bool truncate;
    bool pad_left;
    std::int64_t width;
    std::int64_t minpad;
    const char* expected;
  };
  // The length is compared with the width. A shorter text is filled up to the width and minpad is
  // ignored: ab at width 4 with minpad 9 gets two stars. An equal one stays as it is. A longer one
  // gets minpad characters added, or with truncate is cut to the width including the marker, so
  // abc at 2 becomes a> or <c. Length counts characters, not bytes, so é at width 3 gets two
  // stars.
  const Case cases[] = {
      {"abc", false, false, 5, 0, "abc**"}, {"abc", false, true, 5, 0, "**abc"},
      {"abc", false, false, 3, 2, "abc"},   {"abc", false, false, 2, 0, "abc"},
      {"abc", false, false, 2, 2, "abc**"}, {"abc", false, true, 2, 2, "**abc"},
      {"abc", false, false, 0, 2, "abc**"}, {"ab", false, false, 4, 9, "ab**"},
      {"", false, false, 0, 2, ""},         {"abc", true, false, 2, 0, "a>"},
      {"abc", true, true, 2, 0, "<c"},      {"abc", true, false, 1, 0, ">"},
      {"abc", true, true, 1, 0, "<"},       {"abc", true, false, 5, 0, "abc**"},
      {"abcdef", true, false, 3, 7, "ab>"}, {"abcdef", true, true, 3, 7, "<ef"},
      {"", true, false, 0, 0, ""},          {"é", false, true, 3, 0, "**é"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " width " + std::to_string(c.width) + " minpad " +
                 std::to_string(c.minpad));
    Value str = make_string(c.text);
    Value result = rt.call("format:pad-str", {str, Value::boolean(c.truncate), Value::boolean(c.pad_left),
                                              integer(c.width), integer(c.minpad), Value::character(U'*')});
    EXPECT_EQ(string_utf8(result), c.expected);
    // The result is a new string even when nothing was added or cut, unlike obj->string, which may
    // return its argument.
    EXPECT_FALSE(eq(result, str));
  }
}

TEST(PadStr, ArgumentsOutsideTheirRangesAreErrors) {
  Runtime rt;
  Value abc = make_string("abc");
  Value star = Value::character(U'*');
  // This number does not fit in 64 bits. It must still be refused as too large, with all its
  // digits in the message, and not wrap round to a small width.
  Value huge = read("100000000000000000000000");
  // The limit is made signed because it is compared with and passed as Scheme integers, and the
  // rows compute k_limit + 1 and k_limit - 2 from it.
  constexpr auto k_limit = static_cast<std::int64_t>(limits::k_max_string_length);
  const std::string limit = std::to_string(k_limit);
  struct Case {
    std::vector<Value> args;
    std::string error;
  };
  // The minpad rows use width 1 so that the three characters of abc are longer than the column and
  // minpad counts. With k_limit - 2 the sum is one character above the limit.
  const Case cases[] = {
      {{integer(5), f(), f(), integer(3), integer(0), star}, "format:pad-str: not a string: 5"},
      {{abc, f(), f(), integer(1), integer(-1), star}, "make-string: negative length: -1"},
      {{abc, f(), f(), integer(5), integer(0), integer(42)},
       "format:pad-str: pad character is not a character: 42"},
      {{abc, f(), f(), make_string("5"), integer(0), star}, "format:pad-str: width is not an integer: \"5\""},
      {{abc, f(), f(), real(4.5), integer(0), star}, "format:pad-str: width is not an integer: 4.5"},
      {{abc, t(), f(), integer(0), integer(0), star}, "substring: cannot cut a text to a width of 0"},
      {{abc, t(), t(), integer(-2), integer(0), star}, "substring: cannot cut a text to a width of -2"},
      {{abc, f(), f(), integer(k_limit + 1), integer(0), star},
       "format:pad-str: width " + std::to_string(k_limit + 1) + " exceeds the limit of " + limit +
           " characters"},
      {{abc, f(), f(), huge, integer(0), star},
       "format:pad-str: width 100000000000000000000000 exceeds the limit of " + limit + " characters"},
      {{abc, f(), f(), integer(1), integer(k_limit - 2), star},
       "format:pad-str: a text of 3 characters with minpad " + std::to_string(k_limit - 2) +
           " exceeds the limit of " + limit + " characters"},
      {{abc, f(), f(), integer(1), huge, star},
       "format:pad-str: a text of 3 characters with minpad 100000000000000000000000 exceeds the limit of " +
           limit + " characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(call_error(rt, "format:pad-str", c.args), c.error);
  }
  // Exactly at the limit is allowed, by width and by minpad.
  for (const auto& [width, minpad] :
       {std::pair{k_limit, std::int64_t{0}}, std::pair{std::int64_t{1}, k_limit - 3}}) {
    SCOPED_TRACE(width);
    // In the second pair the width 1 is exceeded, so the result has 3 + (k_limit - 3) characters,
    // which is the limit itself.
    Value at_limit = rt.call("format:pad-str", {abc, f(), f(), integer(width), integer(minpad), star});
    EXPECT_EQ(string_length(at_limit), limits::k_max_string_length);
  }
}

struct AlignCase {
  const char* control;
  std::string expected;
};

// The ~A table on the argument "abc", through the directive.
TEST(ObjStrPadded, ObjectDirectiveColumns) {
  Runtime rt;
  // The order of parameters is width, an entry without effect here, minpad and pad character,
  // given as a quoted character or as a code such as 42. A width left out counts as 0, so ~,,2A
  // finds abc too long and adds two blanks. The sign of the width asks for cutting and @ moves the
  // work to the left: with ~-4:@S the quoted text has 5 characters, and the marker < replaces its
  // first two.
  const AlignCase cases[] = {
      {"~A", "abc"},         {"~5A", "abc  "},
      {"~5@A", "  abc"},     {"~3A", "abc"},
      {"~3,,2A", "abc"},     {"~2A", "abc"},
      {"~2,,2A", "abc  "},   {"~2,,2@A", "  abc"},
      {"~,,2A", "abc  "},    {"~10,5A", "abc       "},
      {"~5,,,'*A", "abc**"}, {"~-2A", "a>"},
      {"~-2@A", "<c"},       {"~-1A", ">"},
      {"~-1@A", "<"},        {"~-5A", "abc  "},
      {"~0A", "abc"},        {"~5,,,42A", "abc**"},
      {"~7S", "\"abc\"  "},  {"~-4:@S", "<bc\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    Outcome o = run_format(rt, c.control, "\"abc\"");
    EXPECT_TRUE(o.ok) << o.diagnostic << o.error;
    EXPECT_EQ(o.output, c.expected);
  }
  for (const char* control : {"~,,2A", "~0A"}) {
    SCOPED_TRACE(control);
    EXPECT_EQ(run_format(rt, control, "\"\"").output, "");
  }
}

TEST(ObjStrPadded, SchemeInterface) {
  Runtime rt;
  Value abc = make_string("abc");
  // Empty parameters: obj->string's result itself, unpadded.
  EXPECT_TRUE(eq(rt.call("format:obj->str-padded", {f(), abc, Value::null(), Value::null()}), abc));
  struct Case {
    bool pad_left;
    Value obj;
    const char* options;
    const char* params;
    const char* expected;
  };
  // Options and parameters are each passed as one list. In (2 9 2 42 99) the second entry and the
  // surplus fifth change nothing. The quoted end-of-file text is 15 characters long, so width 16
  // adds one blank.
  const Case cases[] = {
      {false, abc, "()", "(5)", "abc  "},
      {true, abc, "(slashify)", "(7 #f #f 46)", "..\"abc\""},
      {false, abc, "(readproof slashify)", "(-3)", "\"a>"},
      {false, abc, "()", "(#f #f 2)", "abc  "},
      {false, abc, "()", "(2 9 2 42 99)", "abc**"},
      {true, read("(a \"b\")"), "()", "(9)", "  (a \"b\")"},
      {false, Value::eof(), "(readproof)", "(16)", "\"#<eof-object>\" "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(call_text(rt, "format:obj->str-padded",
                        {Value::boolean(c.pad_left), c.obj, read(c.options), read(c.params)}),
              c.expected);
  }
}

TEST(ObjStrPadded, ParameterErrorsAreClear) {
  Runtime rt;
  Value abc = make_string("abc");
  struct Case {
    const char* params;
    const char* error;
  };
  // 55296 is 0xD800, the first of the surrogates, which are not characters, and 1114112 lies just
  // above the last code point. The row with minpad -1 needs a width below 3, because minpad is
  // used only for a text longer than its column.
  const Case cases[] = {
      {"(x)", "format:obj->str-padded: column width is not a number: x"},
      {"(1 #f -1)", "make-string: negative length: -1"},
      {"(5 #f #f -3)", "integer->char: not a valid character code: -3"},
      {"(5 #f #f 55296)", "integer->char: not a valid character code: 55296"},
      {"(5 #f #f 1114112)", "integer->char: not a valid character code: 1114112"},
      {"(5 #f #f a)", "integer->char: not a valid character code: a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(call_error(rt, "format:obj->str-padded", {f(), abc, Value::null(), read(c.params)}), c.error);
  }
  // A custom text that is no string cannot be padded.
  rt.set("format:custom-types",
         list({cons(
             procedure("string?", [](std::span<const Value> a) { return Value::boolean(a[0].is_string()); }),
             integer(7))}));
  // obj->string returns the custom 7 unchanged when nothing has to be joined to it, so the refusal
  // comes from format:pad-str and carries its name.
  EXPECT_EQ(call_error(rt, "format:obj->str-padded", {f(), abc, Value::null(), read("(5)")}),
            "format:pad-str: not a string: 7");
}

TEST(ObjStrPadded, ReachesObjToStringAndPadStrThroughTheirBindings) {
  Runtime rt;
  std::vector<std::string> seen;
  rt.set("obj->string", procedure("my-obj->string", [&seen](std::span<const Value> a) {
           std::string args;
           for (const Value& v : a) args += " " + write_string(v);
           seen.push_back("obj->string" + args);
           return make_string("OBJ");
         }));
  rt.set("format:pad-str", procedure("my-pad-str", [&seen](std::span<const Value> a) {
           std::string args;
           for (const Value& v : a) args += " " + write_string(v);
           seen.push_back("pad-str" + args);
           return make_string("PAD");
         }));
  // The -4 reaches format:pad-str as truncate #t with width 4, so the sign has been split off
  // before that call. ~A has no parameters and skips padding, which is why the second half shows
  // OBJ and not PAD.
  Outcome o = run_format(rt, "~-4:S|~A", "1 2");
  EXPECT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.output, "PAD|OBJ");
  // Called directly, the option list reaches obj->string element by element.
  EXPECT_EQ(call_text(rt, "format:obj->str-padded",
                      {t(), integer(3), read("(slashify other)"), read("(5 1 2 42)")}),
            "PAD");
  const std::vector<std::string> expected = {
      "obj->string 1 readproof slashify", "pad-str \"OBJ\" #t #f 4 0 #\\space", "obj->string 2",
      "obj->string 3 slashify other", "pad-str \"OBJ\" #f #t 5 2 #\\*"};
  // Comparing the whole log at once also proves the order, rendering before padding, and that no
  // padding call follows the rendering of 2. In the last entry the parameters (5 1 2 42) have lost
  // their second member and 42 has become a star.
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace tildefmt::testing
