/*
 * Checks the C++ calls that take ordinary arguments, turn them into Values and write the formatted
 * text to a string, an iterator, a stream or a C file. Tables of deferred calls cover the
 * conversions and the errors, and each row's label is traced so that a failure names its row. The
 * free functions share one default Runtime per thread, which lives on from test to test, while the
 * members use the Runtime they are called on. The later tests follow thread exit, error reporting
 * and hooks that run in the middle of a call.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tildefmt/tildefmt.hpp"
#ifdef TILDEFMT_TEST_FMT
#include "tildefmt/fmt.hpp"
#endif

namespace {

struct Point {
  int x;
  int y;
};

}  // namespace

// Goes through the tuple conversion, so Point{1, 2} becomes the list (1 2), also inside a vector.
// It stands outside the unnamed namespace because a specialization must be declared in a namespace
// that encloses the template, and it has to come before the first call that converts a Point.
template <>
struct tildefmt::converter<Point> {
  static tildefmt::Value convert(const Point& p) { return tildefmt::to_value(std::tuple(p.x, p.y)); }
};

namespace tildefmt::testing {
namespace {

// Two tests share this row type; in the error test, expected holds the whole message instead.
struct ConversionCase {
  const char* what;
  std::function<std::string()> call;
  std::string expected;  // `~s` text of the converted argument
};

// The expression's source text becomes the label, and its evaluation waits inside a lambda, so an
// Error is thrown in the loop's try and not while the table is built. An expression with commas
// inside braces needs parentheses of its own, since the preprocessor would split it into several
// arguments.
#define TILDEFMT_ROW(expr, expected)                             \
  {                                                              \
#expr, [] { return tildefmt::format("~s", expr); }, expected \
  }

TEST(VariadicApi, EveryConversionGivesItsValue) {
  // Static, because the macro's lambda captures nothing. The zero byte ends the text, so the row
  // gives "buffer" without "tail".
  static const char bytes[] = "buffer\0tail";
  // Non-ASCII characters are written in octal: U+00E9 is 233, or 351 in octal. The rows one step
  // outside k_fixnum_max and k_fixnum_min check that integers beyond the fixnum range keep every
  // digit. A std::pair becomes a two-element list, but a map entry becomes a dotted pair; when the
  // mapped value is itself a list, as in 7 with (1), the pair prints as (7 1).
  const std::vector<ConversionCase> cases = {
      TILDEFMT_ROW(0, "0"),
      TILDEFMT_ROW(-42, "-42"),
      TILDEFMT_ROW(static_cast<signed char>(-5), "-5"),
      TILDEFMT_ROW(static_cast<unsigned char>(200), "200"),
      TILDEFMT_ROW(static_cast<short>(-32768), "-32768"),
      TILDEFMT_ROW(std::numeric_limits<std::int64_t>::max(), "9223372036854775807"),
      TILDEFMT_ROW(std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"),
      TILDEFMT_ROW(Value::k_fixnum_max, "4611686018427387903"),
      TILDEFMT_ROW(Value::k_fixnum_max + 1, "4611686018427387904"),
      TILDEFMT_ROW(Value::k_fixnum_min - 1, "-4611686018427387905"),
      TILDEFMT_ROW(std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"),
      TILDEFMT_ROW(std::uint64_t{1} << 62, "4611686018427387904"),
      TILDEFMT_ROW(3U, "3"),
#ifdef __SIZEOF_INT128__
      TILDEFMT_ROW(std::numeric_limits<uint128_t>::max(), "340282366920938463463374607431768211455"),
      TILDEFMT_ROW(std::numeric_limits<int128_t>::min(), "-170141183460469231731687303715884105728"),
      TILDEFMT_ROW(static_cast<int128_t>(-7), "-7"),
      TILDEFMT_ROW(static_cast<int128_t>(std::numeric_limits<std::uint64_t>::max()) + 1,
                   "18446744073709551616"),
#endif
      TILDEFMT_ROW(2.5, "2.5"),
      TILDEFMT_ROW(0.5F, ".5"),
      TILDEFMT_ROW(true, "#t"),
      TILDEFMT_ROW(false, "#f"),
      TILDEFMT_ROW('a', "#\\a"),
      TILDEFMT_ROW(' ', "#\\space"),
      TILDEFMT_ROW(u8'z', "#\\z"),
      TILDEFMT_ROW(U'\u00e9', "#\\351"),
      TILDEFMT_ROW(U'\U0001F600', "#\\373000"),
      TILDEFMT_ROW(u'\u03bb', "#\\1673"),
      {"a char32_t displayed", [] { return format("~a~a", U'\u00e9', U'\U0001F600'); }, "é😀"},
      TILDEFMT_ROW("box", "\"box\""),
      TILDEFMT_ROW(static_cast<const char*>("héllo"), "\"héllo\""),
      TILDEFMT_ROW(std::string("a\"b"), "\"a\\\"b\""),
      TILDEFMT_ROW(std::string_view("view"), "\"view\""),
      TILDEFMT_ROW(std::u8string(u8"ü"), "\"ü\""),
      TILDEFMT_ROW(std::u8string_view(u8"λx"), "\"λx\""),
      TILDEFMT_ROW(bytes, "\"buffer\""),
      TILDEFMT_ROW(std::string(), "\"\""),
      TILDEFMT_ROW(symbol("sym"), "sym"),
      TILDEFMT_ROW(read("(1 . 2)"), "(1 . 2)"),
      TILDEFMT_ROW((std::vector<int>{1, 2, 3}), "(1 2 3)"),
      TILDEFMT_ROW(std::vector<int>(), "()"),
      TILDEFMT_ROW((std::array<double, 2>{1.5, -2.0}), "(1.5 -2.)"),
      TILDEFMT_ROW((std::list<std::string>{"a", "b"}), "(\"a\" \"b\")"),
      TILDEFMT_ROW((std::set<int>{3, 1, 2}), "(1 2 3)"),
      TILDEFMT_ROW((std::deque<char>{'x', 'y'}), "(#\\x #\\y)"),
      TILDEFMT_ROW((std::vector<bool>{true, false}), "(#t #f)"),
      TILDEFMT_ROW((std::vector<std::vector<int>>{{1, 2}, {}, {3}}), "((1 2) () (3))"),
      TILDEFMT_ROW((std::initializer_list<int>{4, 5}), "(4 5)"),
      TILDEFMT_ROW((std::pair<int, std::string>{1, "one"}), "(1 \"one\")"),
      TILDEFMT_ROW(std::make_tuple('c', 2, "s", 2.5), "(#\\c 2 \"s\" 2.5)"),
      TILDEFMT_ROW(std::tuple<>(), "()"),
      TILDEFMT_ROW((std::map<std::string, int>{{"b", 2}, {"a", 1}}), "((\"a\" . 1) (\"b\" . 2))"),
      TILDEFMT_ROW((std::unordered_map<int, std::vector<int>>{{7, {1}}}), "((7 1))"),
      TILDEFMT_ROW(std::optional<int>(5), "5"),
      TILDEFMT_ROW(std::optional<int>(), "#f"),
      TILDEFMT_ROW(std::nullopt, "#f"),
      TILDEFMT_ROW((std::vector<std::optional<std::string>>{"x", std::nullopt}), "(\"x\" #f)"),
      TILDEFMT_ROW((Point{1, 2}), "(1 2)"),
      TILDEFMT_ROW((std::vector<Point>{{1, 2}, {3, 4}}), "((1 2) (3 4))"),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An unexpected Error fails this row only, and the loop goes on with the next.
    try {
      EXPECT_EQ(c.call(), c.expected);
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // integer() takes every integer type exactly, not through int64_t.
  EXPECT_EQ(write_string(integer(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(write_string(integer(-3)), "-3");
  EXPECT_EQ(write_string(integer(static_cast<long long>(Value::k_fixnum_min) - 1)), "-4611686018427387905");
  // A span only views its elements, so they need a vector that outlives the call.
  std::vector<int> numbers{1, 2};
  EXPECT_EQ(format("~s", std::span<const int>(numbers)), "(1 2)");
}

TEST(VariadicApi, ValuesThatHaveNoSchemeFormAreClearErrors) {
  // The byte offset counts from 0: in the first row two good bytes come before the bad one, hence
  // byte 2. These conversion errors carry no "format: " prefix, unlike the formatter's own.
  const std::vector<ConversionCase> cases = {
      {"invalid UTF-8", [] { return format("~a", std::string("ab\xff")); }, "invalid UTF-8 at byte 2"},
      {"a lone UTF-8 byte as char", [] { return format("~a", '\xe9'); },
       "char 0xE9 is not a character by itself (only ASCII is; pass a char32_t or a string)"},
      {"a surrogate", [] { return format("~a", U'\xD800'); },
       "char32_t U+D800 is not a Unicode scalar value"},
      {"past U+10FFFF", [] { return format("~a", static_cast<char32_t>(0x110000)); },
       "char32_t U+110000 is not a Unicode scalar value"},
      {"null C string", [] { return format("~a", static_cast<const char*>(nullptr)); },
       "const char*: null pointer passed as a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The failure is recorded only once its whole message is built, so a call that throws
      // reaches the catch without reporting anything.
      ADD_FAILURE() << "no error, got " << c.call();
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.expected.c_str());
    }
  }
}

TEST(VariadicApi, EveryEntryWritesTheSameText) {
  // ~:p goes back to the argument ~d has just used, so two arguments serve three directives and 3
  // brings the plural s.
  EXPECT_EQ(format("~a has ~d item~:p", "box", 3), "box has 3 items");
  // ~^ leaves the loop when no elements remain, so no separator follows the 3.
  EXPECT_EQ(format("~{~a~^, ~}", std::vector{1, 2, 3}), "1, 2, 3");
  EXPECT_EQ(format("no arguments~%"), "no arguments\n");
  std::string text = "log: ";
  // Text is appended to a string destination: "log: " stays in front, and the second call adds 7
  // padded with zeros to width 5.
  format_to(text, "~a~%", 42);
  format_to(text, "~5,'0d", 7);
  EXPECT_EQ(text, "log: 42\n00007");
  std::string via_inserter = "x";
  format_to(std::back_inserter(via_inserter), "~:d", 1234567);
  EXPECT_EQ(via_inserter, "x1,234,567");
  std::vector<char> chars;
  // The returned iterator stands just past the output, so the exclamation mark lands after the two
  // bytes of é.
  auto end = format_to(std::back_inserter(chars), "~a", "é");
  *end = '!';
  EXPECT_EQ(std::string(chars.begin(), chars.end()), "é!");
  char fixed[8] = {};
  // The five digits fit in the eight bytes and past is fixed + 5; the string is built from the two
  // pointers, so no terminating zero is needed.
  char* past = format_to(fixed, "~a", 12345);
  EXPECT_EQ(std::string(fixed, past), "12345");
  // "42 items" is eight bytes and the newline is the ninth.
  EXPECT_EQ(formatted_size("~a items~%", 42), 9U);
  EXPECT_EQ(formatted_size("~a", "é"), 2U);  // bytes of UTF-8, not characters
  std::ostringstream stream;
  print(stream, "~a + ~a~%", 1, 2.5);
  EXPECT_EQ(stream.str(), "1 + 2.5\n");
  std::string control = "~a/~a";
  EXPECT_EQ(format(runtime(control), "x", 'y'), "x/y");
  // Values as the argument list, as Runtime::format has always taken them.
  std::vector<Value> values{integer(1), integer(2)};
  EXPECT_EQ(format("~a-~a", values), "1-2");
  // ... and as one list argument where the call wants one list.
  EXPECT_EQ(format("~{~a~}", list(values)), "12");
}

TEST(VariadicApi, PrintWritesToCStreams) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  print(f, "~a items~%", 3);
  // The position is at the end of the written text; going back to the start is also what C
  // requires between writing and reading on one stream.
  std::rewind(f);
  char buf[32] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "3 items\n");
}

TEST(VariadicApi, RuntimeMembersUseThatRuntime) {
  Runtime rt;
  // ~t writes the character bound to format:tab, which makes it easy to see which Runtime served a
  // call.
  rt.set("format:tab", Value::character('.'));
  EXPECT_EQ(rt.format("a~tb"), "a.b");
  EXPECT_EQ(format("a~tb"), "a\tb");  // the default runtime is untouched
  std::string out;
  rt.format_to(out, "~a", std::vector{1});
  EXPECT_EQ(out, "(1)");
  EXPECT_EQ(rt.formatted_size("~10a", "x"), 10U);
  std::ostringstream stream;
  rt.print(stream, "~s", "q");
  EXPECT_EQ(stream.str(), "\"q\"");
  // A braced list of Values is the argument list itself, so both directives are served, whereas
  // the vector above was a single argument shown as (1).
  EXPECT_EQ(rt.format("~a-~a", {integer(1), integer(2)}), "1-2");
}

TEST(VariadicApi, EachThreadHasItsOwnDefaultRuntime) {
  // Set before the other thread starts, so a default Runtime shared between threads would show the
  // dot there too.
  default_runtime().set("format:tab", Value::character('.'));
  std::string other;
  std::thread t([&] { other = format("a~tb"); });
  t.join();
  EXPECT_EQ(other, "a\tb");
  EXPECT_EQ(format("a~tb"), "a.b");
  default_runtime().set("format:tab", Value::character(' '));
  EXPECT_EQ(&default_runtime(), &default_runtime());
}

// A thread-exit destructor that runs after the thread's default Runtime is
// gone gets a clear error, not a destroyed Runtime. `late` is made before
// the Runtime, so it is destroyed after it.
TEST(VariadicApi, TheDefaultRuntimeAfterItsThreadEndedIsAClearError) {
  // Belongs to the test's frame, so it is still there when the thread's destructors write to it;
  // it is read only after join.
  std::string seen;
  struct Late {
    std::string* seen;
    ~Late() {
      // The catch must stay inside: a destructor is noexcept by default, so an Error that escaped
      // would end the process.
      try {
        *seen = format("~a", 1);
      } catch (const Error& e) {
        *seen = e.what();
      }
    }
  };
  std::thread t([&] {
    // This line must stay ahead of the first format call. In the other order the Runtime would
    // outlive late, and the destructor would get "1" instead of the error.
    thread_local Late late{&seen};
    EXPECT_EQ(format("~a", 2), "2");
  });
  t.join();
  EXPECT_EQ(seen, "default_runtime: called after the thread's runtime was destroyed");
}

TEST(VariadicApi, ErrorsCarryTheFormattersMessageAndWriteNothing) {
  Runtime rt;
  Value err = open_output_string();
  // Where the diagnostic would have gone had it been asked for.
  Value before = rt.current_error_port();
  struct ErrorCase {
    const char* what;
    std::function<void()> call;
    const char* message;
    // The offset just past the offending character, or nullopt when the message points at no
    // place. In "~a ~q" the q is at offset 4, which gives 5, where the marker stands in the
    // message.
    std::optional<std::size_t> position;
  };
  // The lambdas share rt, so each row after the first also shows that a failed call leaves the
  // Runtime usable.
  const ErrorCase cases[] = {
      {"unknown directive", [&] { rt.format(runtime("~a ~q"), 1); },
       "unknown control character `q', POS: \"~a ~q<--\"", 5},
      {"superfluous", [&] { rt.format(runtime("~a"), 1, 2); }, "1 superfluous argument", std::nullopt},
      {"missing", [&] { rt.format(runtime("~a ~a"), 1); }, "missing argument(s)", std::nullopt},
      {"values overload", [&] { rt.format("~d", {make_string("x")}); }, "argument not a number",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string("format: ") + c.message);
      // Caught as std::exception to show that a general handler sees the prefixed text; the cast
      // then reaches the parts that only Error has.
      const auto* fe = dynamic_cast<const Error*>(&e);
      ASSERT_NE(fe, nullptr);
      EXPECT_EQ(fe->format_message(), c.message);
      EXPECT_EQ(fe->position(), c.position);
      // The diagnostic travels inside the error even though no port was chosen for it. The check
      // has to be fatal, because the next line dereferences the optional.
      ASSERT_TRUE(fe->diagnostic().has_value());
      // A search from position 0 can match only at the very start, so this tests the prefix and
      // leaves the rest of the diagnostic open.
      EXPECT_EQ(fe->diagnostic()->rfind(std::string("FORMAT: ") + c.message, 0), 0U) << *fe->diagnostic();
    }
  }
  EXPECT_TRUE(eq(rt.current_error_port(), before));
  // A port the caller chose receives the diagnostic; so does the standard
  // error port when asked for.
  rt.set_current_error_port(err);
  EXPECT_THROW(rt.format(runtime("~a"), 1, 2), Error);
  EXPECT_EQ(get_output_string(err), "FORMAT: 1 superfluous argument, ARGS: (#f \"~a\" 1 2)\n");
  // With diagnostics off the call still throws, but the port gains nothing and keeps its single
  // line.
  rt.set_diagnostics(false);
  EXPECT_THROW(rt.format(runtime("~a"), 1, 2), Error);
  EXPECT_EQ(get_output_string(err), "FORMAT: 1 superfluous argument, ARGS: (#f \"~a\" 1 2)\n");
  // The Scheme-level call is unchanged: the diagnostic always, the host error.
  try {
    rt.call("format", {Value::boolean(false), make_string("~a"), integer(1), integer(2)});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "format: error in argument parsing");
  }
  // The first line dates from before diagnostics were turned off; the second was written by the
  // rt.call above while they were still off.
  EXPECT_EQ(get_output_string(err),
            "FORMAT: 1 superfluous argument, ARGS: (#f \"~a\" 1 2)\n"
            "FORMAT: 1 superfluous argument, ARGS: (#f \"~a\" 1 2)\n");
  EXPECT_EQ(rt.format("~a", 1), "1");  // ready for the next call
}

TEST(VariadicApi, HooksAndLiteralsBehaveAsOnTheGeneralPath) {
  Runtime rt;
  // The entry pairs a predicate with a renderer: an argument the predicate accepts is shown as the
  // string the renderer returns. The symbol x becomes <x>, while 2 is refused and printed as
  // usual.
  rt.set("format:custom-types",
         list({cons(
             procedure("symbol?", [](std::span<const Value> a) { return Value::boolean(a[0].is_symbol()); }),
             procedure("render", [](std::span<const Value> a) {
               return make_string("<" + string_utf8(a[0]) + ">");
             }))}));
  EXPECT_EQ(rt.format("~a ~a", symbol("x"), 2), "<x> 2");
  // A hook sees the call's arguments as the list format:args.
  Value seen;
  rt.set("format:custom-types",
         list({cons(
             procedure("symbol?", [](std::span<const Value> a) { return Value::boolean(a[0].is_symbol()); }),
             procedure("render", [&](std::span<const Value>) {
               seen = rt.get("format:args");
               return make_string("s");
             }))}));
  EXPECT_EQ(rt.format("~a ~{~a~}", symbol("y"), std::vector{1, 2}), "s 12");
  // The list holds the destination first, #f for a string result, then the control string, then
  // the converted arguments, with the vector as (1 2).
  EXPECT_EQ(write_string(seen), "(#f \"~a ~{~a~}\" y (1 2))");
  // A literal's string changed by a program is read afresh the next time.
  Value control;
  rt.set("format:custom-types",
         list({cons(
             procedure("symbol?", [](std::span<const Value> a) { return Value::boolean(a[0].is_symbol()); }),
             procedure("render", [&](std::span<const Value>) {
               // The second element of format:args is the control string itself and not a copy, so
               // string-set! changes the very string that the running call was given.
               control = car(cdr(rt.get("format:args")));
               rt.call("string-set!", {control, integer(0), Value::character('<')});
               return make_string("s");
             }))}));
  // The first round leaves the string as "<~a]"; were it used again, the second round would give
  // "<s]".
  for (int i = 0; i < 2; ++i) EXPECT_EQ(rt.format("[~a]", symbol("z")), "[s]");
  EXPECT_EQ(write_string(control), "\"<~a]\"");
  // An empty list removes the hook, and output goes back to normal on the same Runtime.
  rt.set("format:custom-types", Value::null());
  EXPECT_EQ(rt.format("[~a]", 1), "[1]");
}

TEST(ValuePrinting, StreamsShowTheDisplayText) {
  std::ostringstream out;
  // Display text drops the quotes of "two" and the prefix of #\3, both of which ~s would keep.
  out << read("(1 \"two\" #\\3)") << ' ' << make_string("é");
  EXPECT_EQ(out.str(), "(1 two 3) é");
}

#ifdef TILDEFMT_TEST_FMT
TEST(ValuePrinting, FmtShowsDisplayTextAndReadSyntax) {
  Value v = read("(\"a\" #\\b 1.5)");
  EXPECT_EQ(fmt::format("{} | {:s}", v, v), "(a b 1.5) | (\"a\" #\\b 1.5)");
  // fmt::runtime puts off the check of the format string until the call, so the unsupported x is
  // thrown as an error instead of failing to compile.
  EXPECT_THROW(static_cast<void>(fmt::format(fmt::runtime("{:x}"), v)), fmt::format_error);
}
#endif

}  // namespace
}  // namespace tildefmt::testing
