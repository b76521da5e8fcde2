/*
 * Drives the host procedures of a Runtime by name and checks their results, error messages and
 * side effects. The table-driven tests read argument text into data, make the call and compare the
 * written form of the result, or the text of the thrown Error, with the expected string. The later
 * tests build their Values in C++, because they check what written text cannot show: object
 * identity, mutation, circular data, port output and callbacks. Each test makes its own Runtime,
 * so a port set as current in one does not carry over to another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/builtins.hpp"
#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

// Calls the host procedure `name` on the data of `args` and gives the write
// text of the result.
std::string call_text(Runtime& rt, const char* name, std::string_view args) {
  // The text holds zero or more data, one per argument, so "" makes a call without arguments. The
  // data are passed on unevaluated: car in the text arrives as a symbol, not as the procedure.
  return write_string(rt.call(name, read_all(args)));
}

// One row of a result table. Since the result is compared as write text, an expected string
// carries its own quotes: string-append of "ab" and "cd" is expected as \"abcd\", not abcd.
struct Case {
  const char* name;
  const char* args;
  const char* result;  // write text
};

// Runs the rows in order on one Runtime. An Error is caught inside the loop, so a row that throws
// is reported as a failure and the rows after it still run.
void expect_results(std::initializer_list<Case> cases) {
  Runtime rt;
  for (const Case& c : cases) {
    // Shows a failing row as the call it stands for, such as (list-tail (a b c) 2).
    SCOPED_TRACE(std::string("(") + c.name + " " + c.args + ")");
    try {
      EXPECT_EQ(call_text(rt, c.name, c.args), c.result);
    } catch (const Error& e) {
      ADD_FAILURE() << "error: " << e.what();
    }
  }
}

// The rows include the borders. list-tail accepts an index equal to the length and gives (), the
// last argument of append need not be a list, and the end index of vector->list is exclusive, so 1
// 2 on #(a b c) gives (b). memv tells 1 from 1. and so skips the exact number.
TEST(HostProcedures, Lists) {
  expect_results({
      {"list", "1 \"a\" #\\b", "(1 \"a\" #\\b)"},
      {"list", "", "()"},
      {"cons", "1 2", "(1 . 2)"},
      {"car", "(1 2)", "1"},
      {"cdr", "(1 2)", "(2)"},
      {"length", "(a b c)", "3"},
      {"length", "()", "0"},
      {"list-tail", "(a b c) 2", "(c)"},
      {"list-tail", "(a b c) 3", "()"},
      {"list-ref", "(a b c) 1", "b"},
      {"append", "", "()"},
      {"append", "(1) (2 3) () (4)", "(1 2 3 4)"},
      {"append", "(1) 2", "(1 . 2)"},
      {"reverse", "(1 (2 3) 4)", "(4 (2 3) 1)"},
      {"memq", "c (a b c d)", "(c d)"},
      {"memq", "z (a b)", "#f"},
      {"memv", "101 (100 101 102)", "(101 102)"},
      {"memv", "1. (1 1.)", "(1.)"},
      {"member", "(1) (0 (1) 2)", "((1) 2)"},
      {"assq", "b ((a 1) (b 2))", "(b 2)"},
      {"assv", "2 ((1 one) (2 two))", "(2 two)"},
      {"assoc", "\"b\" ((\"a\" . 1) (\"b\" . 2))", "(\"b\" . 2)"},
      {"vector", "1 2", "#(1 2)"},
      {"make-vector", "2 x", "#(x x)"},
      {"vector-ref", "#(a b) 1", "b"},
      {"vector-length", "#(a b c)", "3"},
      {"vector->list", "#(a b c)", "(a b c)"},
      {"vector->list", "#(a b c) 1 2", "(b)"},
      {"list->vector", "(1 2)", "#(1 2)"},
  });
}

TEST(HostProcedures, StringsCharactersAndSymbols) {
  expect_results({
      {"string-append", "\"ab\" \"\" \"cd\"", "\"abcd\""},
      {"string-append", "", "\"\""},
      {"substring", "\"hello\" 1 3", "\"el\""},
      {"substring", "\"hello\" 5 5", "\"\""},
      {"string-length", "\"h\u00e9llo\"", "5"},
      {"string-ref", "\"h\u00e9\" 1", "#\\\u00e9"},
      {"make-string", "3 #\\z", "\"zzz\""},
      {"make-string", "0", "\"\""},
      {"string", "#\\a #\\b", "\"ab\""},
      {"string=?", "\"ab\" \"ab\" \"ab\"", "#t"},
      {"string=?", "\"ab\" \"abc\"", "#f"},
      {"string-copy", "\"abc\"", "\"abc\""},
      {"string-copy", "\"abcd\" 1 3", "\"bc\""},
      {"string->list", "\"ab\"", "(#\\a #\\b)"},
      {"list->string", "(#\\a #\\b)", "\"ab\""},
      {"symbol->string", "abc", "\"abc\""},
      {"string->symbol", "\"abc\"", "abc"},
      {"char->integer", "#\\A", "65"},
      {"char->integer", "#\\x3bb", "955"},
      {"integer->char", "955", "#\\\u03bb"},
      {"char-upcase", "#\\\u00e9", "#\\\u00c9"},
      {"char-downcase", "#\\A", "#\\a"},
      {"char-alphabetic?", "#\\\u00e9", "#t"},
      {"char-numeric?", "#\\7", "#t"},
      {"char-whitespace?", "#\\tab", "#t"},
      {"char=?", "#\\a #\\a", "#t"},
  });
}

// Exactness matters in these rows. 2^62 - 1 plus 1 must come out as the exact 2^62, while 1 minus
// .5 is inexact. Comparisons with +nan.0 are false, even = with itself. eqv? compares big integers
// by value but strings by identity, so two separately read "a" differ. Text that is no number
// makes string->number return #f instead of throwing.
TEST(HostProcedures, NumbersAndPredicates) {
  expect_results({
      {"+", "", "0"},
      {"+", "1 2 3", "6"},
      {"+", "1/2 1/3", "5/6"},
      {"+", "4611686018427387903 1", "4611686018427387904"},
      {"*", "", "1"},
      {"*", "2 3 4", "24"},
      {"-", "5", "-5"},
      {"-", "10 1 2", "7"},
      {"-", "1 .5", ".5"},
      {"=", "1 1. 1", "#t"},
      {"=", "1 2", "#f"},
      {"<", "1 2 3", "#t"},
      {"<", "1 3 2", "#f"},
      {">", "3 2 1", "#t"},
      {"<=", "1 1 2", "#t"},
      {">=", "2 2 3", "#f"},
      {"<", "1 +nan.0", "#f"},
      {">", "+nan.0 1", "#f"},
      {"=", "+nan.0 +nan.0", "#f"},
      {"abs", "-7/2", "7/2"},
      {"zero?", "0.", "#t"},
      {"negative?", "-1/2", "#t"},
      {"positive?", "0", "#f"},
      {"exact", ".25", "1/4"},
      {"inexact", "1/4", ".25"},
      {"number->string", "255 16", "\"ff\""},
      {"number->string", "-1/3", "\"-1/3\""},
      {"number->string", "1e21", "\"1e21\""},
      {"string->number", "\"#xff\"", "255"},
      {"string->number", "\"ff\" 16", "255"},
      {"string->number", "\"+\"", "#f"},
      {"integer?", "3.", "#t"},
      {"integer?", "1/2", "#f"},
      {"integer?", "\"3\"", "#f"},
      {"exact?", "1/2", "#t"},
      {"exact?", "1.5", "#f"},
      {"number?", "x", "#f"},
      {"boolean?", "#f", "#t"},
      {"null?", "()", "#t"},
      {"pair?", "()", "#f"},
      {"list?", "(1 2)", "#t"},
      {"list?", "(1 . 2)", "#f"},
      {"vector?", "#(1)", "#t"},
      {"string?", "\"\"", "#t"},
      {"char?", "#\\a", "#t"},
      {"symbol?", "a", "#t"},
      {"procedure?", "car", "#f"},  // the symbol, not the procedure
      {"eof-object?", "()", "#f"},
      {"not", "#f", "#t"},
      {"not", "0", "#f"},
      {"eq?", "a a", "#t"},
      {"eqv?", "100000000000000000000 100000000000000000000", "#t"},
      {"eqv?", "1 1.", "#f"},
      {"eqv?", "\"a\" \"a\"", "#f"},
      {"equal?", "(1 \"a\" #(2)) (1 \"a\" #(2))", "#t"},
  });
}

// Messages are matched whole, so changing the wording of one breaks its row. Many rows sit just
// past a border: 55296 is the first surrogate code, 1114112 is one more than the last Unicode code
// point, and 1073741825 is one over the string limit. A length too big for 64 bits must still be
// reported as over the limit, with its digits intact. A negative index is a range error, but 0. is
// refused for not being exact.
TEST(HostProcedures, TypeAndRangeErrorsNameTheProcedure) {
  struct ErrorCase {
    const char* name;
    const char* args;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"car", "5", "car: not a pair"},
      {"cdr", "()", "cdr: not a pair"},
      {"set-car!", "x 1", "set-car!: not a pair"},
      {"length", "(1 . 2)", "length: not a proper list"},
      {"reverse", "5", "reverse: not a proper list"},
      {"append", "(1 . 2) (3)", "append: not a proper list"},
      {"memq", "a (b . c)", "memq: not a proper list"},
      {"assq", "a (b)", "assq: not an association list"},
      {"list-tail", "(a) 2", "list-tail: index out of range"},
      {"list-ref", "(a) 1", "list-ref: index out of range"},
      {"list-ref", "(a) -1", "list-ref: index out of range"},
      {"list-ref", "(a) 0.", "list-ref: index must be an exact integer"},
      {"string-ref", "\"abc\" 3", "string-ref: index out of range"},
      {"string-ref", "\"\" 0", "string-ref: index out of range"},
      {"string-ref", "abc 0", "string-ref: not a string"},
      {"string-set!", "\"abc\" 0 1", "string-set!: not a character"},
      {"substring", "\"abc\" 2 1", "substring: index out of range"},
      {"substring", "\"abc\" 0 4", "substring: index out of range"},
      {"string-append", "\"a\" b", "string-append: not a string"},
      {"string-length", "5", "string-length: not a string"},
      {"string", "#\\a 1", "string: not a character"},
      {"make-string", "-1", "make-string: length must be a non-negative exact integer"},
      {"make-string", "2.", "make-string: length must be a non-negative exact integer"},
      {"make-string", "1073741825",
       "make-string: length 1073741825 exceeds the limit of 1073741824 characters"},
      {"make-string", "100000000000000000000",
       "make-string: length 100000000000000000000 exceeds the limit of 1073741824 characters"},
      {"make-vector", "134217729", "make-vector: length 134217729 exceeds the limit of 134217728 elements"},
      {"vector-ref", "#(1) 1", "vector-ref: index out of range"},
      {"vector-ref", "(1) 0", "vector-ref: not a vector"},
      {"vector->list", "#(1 2) 2 1", "vector->list: index out of range"},
      {"symbol->string", "\"a\"", "symbol->string: not a symbol"},
      {"char->integer", "65", "char->integer: not a character"},
      {"char-upcase", "\"a\"", "char-upcase: not a character"},
      {"integer->char", "55296", "integer->char: not a valid character code: 55296"},
      {"integer->char", "1114112", "integer->char: not a valid character code: 1114112"},
      {"integer->char", "-1", "integer->char: not a valid character code: -1"},
      {"integer->char", "\"a\"", "integer->char: not a valid character code: \"a\""},
      {"+", "1 a", "+: not a number"},
      {"-", "a", "-: not a number"},
      {"*", "2 \"3\"", "*: not a number"},
      {"<", "1 a", "<: not a number"},
      {"=", "a 1", "=: not a number"},
      {"abs", "a", "abs: not a number"},
      {"zero?", "a", "zero?: not a number"},
      {"negative?", "a", "negative?: not a number"},
      {"exact?", "a", "exact?: not a number"},
      {"exact", "+inf.0", "exact: no exact number for +inf.0"},
      {"number->string", "a", "number->string: not a number"},
      {"number->string", "10 37", "number->string: radix must be an exact integer from 2 to 36"},
      {"number->string", "1.5 2", "number->string: an inexact number can only be written in radix 10"},
      {"string->number", "10", "string->number: not a string"},
      {"string->number", "\"10\" 1", "string->number: radix must be an exact integer from 2 to 36"},
      {"display", "1 2", "display: not an output port"},
      {"newline", "2", "newline: not an output port"},
      {"get-output-string", "2", "get-output-string: not a string output port"},
      {"apply", "car (1 . 2)", "apply: not a proper list"},
      {"apply", "5 ()", "apply: not a procedure: 5"},
      {"car", "", "car: wrong number of arguments (0 given)"},
  };
  Runtime rt;
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(std::string("(") + c.name + " " + c.args + ")");
    try {
      std::string result = call_text(rt, c.name, c.args);
      // Reached only if the call did not throw; the result is shown to help find out why.
      ADD_FAILURE() << "no error, result " << result;
    } catch (const Error& e) {
      // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(HostProcedures, MutationIsVisibleAndCopiesAreFresh) {
  Runtime rt;
  Value s = make_string("abc");
  // Puts a character of two UTF-8 bytes in place of one of a single byte; the neighbours a and c
  // must survive the change of size.
  rt.call("string-set!", {s, integer(1), Value::character(U'\u03bb')});
  EXPECT_EQ(string_utf8(s), "a\u03bbc");
  Value copy = rt.call("string-copy", {s});
  // Equal text would not prove a copy. The identity check does, and the write to the copy below
  // must then leave s as it was.
  EXPECT_FALSE(eq(copy, s));
  rt.call("string-set!", {copy, integer(0), Value::character('z')});
  EXPECT_EQ(string_utf8(s), "a\u03bbc");
  EXPECT_EQ(string_utf8(copy), "z\u03bbc");

  // Starts as (1 . 2). Replacing the car with a and the cdr with () turns the same pair into the
  // list (a).
  Value p = cons(integer(1), integer(2));
  rt.call("set-car!", {p, symbol("a")});
  rt.call("set-cdr!", {p, Value::null()});
  EXPECT_EQ(write_string(p), "(a)");
  // No fill is given, so the slot that is not set below shows the default, #f.
  Value v = rt.call("make-vector", {integer(2)});
  rt.call("vector-set!", {v, integer(1), integer(9)});
  EXPECT_EQ(write_string(v), "#(#f 9)");

  // append shares its last argument and copies the others.
  Value first = list({integer(1)});
  Value last = list({integer(2)});
  Value joined = rt.call("append", {first, last});
  // first has one element, so the pair right after its copy must be last itself, not an equal
  // list.
  EXPECT_TRUE(eq(cdr(joined), last));
  EXPECT_FALSE(eq(joined, first));
}

TEST(HostProcedures, CircularListsAreRefusedNotWalkedForever) {
  Runtime rt;
  Value ring = list({integer(1), integer(2)});
  // The cdr of the second pair now points back to the first, so the elements run 1 2 1 2 without
  // end.
  set_cdr(cdr(ring), ring);
  EXPECT_TRUE(rt.call("list?", {ring}).is_false());
  EXPECT_THROW(rt.call("length", {ring}), Error);
  // 3 is not in the ring, so the search cannot stop early at a match and has to notice the cycle.
  EXPECT_THROW(rt.call("memq", {integer(3), ring}), Error);
  EXPECT_THROW(rt.call("reverse", {ring}), Error);
  // Values are reference counted, so the ring would keep itself alive after the test. This has to
  // come after the checks, since it makes the list finite.
  break_cycles(ring);
}

TEST(HostProcedures, ACallbackPortIsFlushedWhenForced) {
  Runtime rt;
  std::vector<std::string> events;
  // Both callbacks write to events by reference, so events is declared before the port and
  // outlives it.
  Value port =
      open_output_callback([&](std::string_view piece) { events.push_back("write " + std::string(piece)); },
                           [&] { events.push_back("flush"); });
  rt.call("format", {port, make_string("a~a~!"), integer(1)});
  rt.call("format", {port, make_string("b")});
  rt.call("force-output", {port});
  // The literal a and the formatted 1 arrive as one piece, and ~! flushes after it. For b only the
  // order is checked: it must reach the write callback before force-output triggers the flush.
  EXPECT_EQ(events, (std::vector<std::string>{"write a1", "flush", "write b", "flush"}));
  // Without a flush callback, forcing the port does nothing.
  Value plain = open_output_callback([&](std::string_view piece) { events.emplace_back(piece); });
  rt.call("format", {plain, make_string("c~!")});
  EXPECT_EQ(events.back(), "c");
}

TEST(HostProcedures, OutputGoesToTheGivenOrCurrentPort) {
  Runtime rt;
  Value port = open_output_string();
  rt.call("display", {make_string("a\"b"), port});
  rt.call("write", {make_string("a\"b"), port});
  rt.call("write-char", {Value::character(U'\u00e9'), port});
  rt.call("write-string", {make_string("xy"), port});
  rt.call("newline", {port});
  rt.call("pretty-print", {list({integer(1), integer(2)}), port});
  rt.call("force-output", {port});
  EXPECT_EQ(get_output_string(port), "a\"b\"a\\\"b\"\u00e9xy\n(1 2)\n");

  Value current = open_output_string();
  // From here on the port argument is left out, and the output must land in this port.
  rt.set_current_output_port(current);
  EXPECT_TRUE(eq(rt.call("current-output-port", {}), current));
  rt.call("display", {integer(42)});
  rt.call("newline", {});
  rt.call("write", {Value::character('a')});
  rt.call("pretty-print", {symbol("x")});
  rt.call("force-output", {});
  // write gives #\a without a line end, so the x of pretty-print follows it directly as #\ax.
  EXPECT_EQ(get_output_string(current), "42\n#\\ax\n");

  Value err = open_output_string();
  rt.set_current_error_port(err);
  EXPECT_TRUE(eq(rt.call("current-error-port", {}), err));

  Value string_port = rt.call("open-output-string", {});
  rt.call("display", {make_string("\u03bb"), string_port});
  EXPECT_EQ(string_utf8(rt.call("get-output-string", {string_port})), "\u03bb");
  Value in = rt.call("open-input-string", {make_string("abc")});
  EXPECT_TRUE(rt.call("input-port?", {in}).is_true());
  EXPECT_TRUE(rt.call("output-port?", {in}).is_false());
  EXPECT_TRUE(rt.call("output-port?", {string_port}).is_true());
}

// The first argument is displayed and the others are written, joined by spaces. So "bad value:"
// loses its quotes while "x" keeps them, and a symbol may come first as well.
TEST(HostProcedures, ErrorMessageIsDisplayThenWriteText) {
  Runtime rt;
  struct ErrorText {
    std::vector<Value> args;
    const char* message;
  };
  const ErrorText cases[] = {
      {{make_string("plain")}, "plain"},
      {{make_string("bad value:"), make_string("x"), integer(3), Value::character('c')},
       "bad value: \"x\" 3 #\\c"},
      {{symbol("who"), list({integer(1)})}, "who (1)"},
  };
  for (const ErrorText& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      rt.call("error", c.args);
      ADD_FAILURE() << "error returned";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(HostProcedures, ApplySpreadsTheLastArgument) {
  Runtime rt;
  Value plus = rt.get("+");
  // The arguments between the procedure and the final list go first: 1 followed by the spread (2
  // 3) makes + 1 2 3, which is 6. An empty final list adds nothing, so the next call is + without
  // arguments, 0.
  EXPECT_EQ(write_string(rt.call("apply", {plus, integer(1), list({integer(2), integer(3)})})), "6");
  EXPECT_EQ(write_string(rt.call("apply", {plus, Value::null()})), "0");
  std::vector<std::string> seen;
  // Records the arguments in the order they arrive and returns true, which shows that apply hands
  // back the result of the procedure.
  Value record = procedure("record", [&seen](std::span<const Value> args) {
    for (const Value& a : args) seen.push_back(write_string(a));
    return Value::boolean(true);
  });
  EXPECT_TRUE(rt.call("apply", {record, symbol("a"), list({symbol("b")})}).is_true());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST(HostProcedures, CaseConversionsMapEachCharacterAndCopy) {
  // One conversion of text serves the host and the module: simple case
  // mappings, sharp s kept, the argument unchanged.
  Runtime rt;
  // Each conversion also checks that the result is a new object and that the argument still holds
  // its text. This covers the empty string too, where returning the argument itself would be an
  // easy shortcut.
  auto convert = [&rt](const char* name, const char* text) {
    Value arg = make_string(text);
    Value result = rt.call(name, {arg});
    EXPECT_FALSE(eq(result, arg));
    EXPECT_EQ(string_utf8(arg), text);
    return string_utf8(result);
  };
  EXPECT_EQ(convert("string-upcase", "stra\u00dfe \u00e9t\u00e9 1"), "STRA\u00dfE \u00c9T\u00c9 1");
  EXPECT_EQ(convert("string-downcase", "\u03a3\u039f\u03a6\u0399\u0391 ABC"),
            "\u03c3\u03bf\u03c6\u03b9\u03b1 abc");
  EXPECT_EQ(convert("string-upcase", ""), "");
  // The module keeps the identity of the host's string-copy.
  EXPECT_TRUE(eq(rt.get("string-copy"), detail::RuntimeAccess::module(rt).host_string_copy()));
  // Here the procedure itself is passed, so the answer is true; the table row for procedure?
  // passes the symbol car and gets #f.
  EXPECT_TRUE(rt.call("procedure?", {rt.get("car")}).is_true());
}

}  // namespace
}  // namespace tildefmt::testing
