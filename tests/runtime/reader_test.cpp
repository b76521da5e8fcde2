/*
 * Checks read against tables of text: accepted text by what write_string makes of the datum,
 * refused text by the exact message of the Error, with its line and column. Where written text
 * cannot tell a shared object from an equal copy, the tests walk the datum and compare with eq.
 * The last two tests drive nesting to the reader's limit and to a million levels. Data that may be
 * cyclic goes to break_cycles once its checks are done.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/limits.hpp"
#include "runtime/object.hpp"
#include "tildefmt/tildefmt.hpp"

namespace tildefmt::testing {
namespace {

// The expected text is the printer's spelling, not the source's: #x-1F comes out as -31 and 'a as
// (quote a).
struct ReadCase {
  const char* text;
  const char* written;  // write_string of the datum read
};

TEST(Reader, ReadsEachKindOfDatum) {
  // Some rows need tracing. In (1 #; #; 2 3 4) the inner comment drops 2 and the outer one then
  // drops 3, leaving (1 4). In (a 'b . 'c) the tail is itself the list (quote c), so it joins the
  // outer list as two more elements. A backslash at a line end removes the break and the blanks
  // after it, but blanks before the backslash stay. The writer numbers labels anew, so #1= in the
  // source may come out as #0=.
  const ReadCase cases[] = {
      {"42", "42"},
      {"-17", "-17"},
      {"#x-1F", "-31"},
      {"#b101", "5"},
      {"#o17", "15"},
      {"#d99", "99"},
      {"#t", "#t"},
      {"#true", "#t"},
      {"#f", "#f"},
      {"#false", "#f"},
      {"abc", "abc"},
      {"ABC", "ABC"},
      {"...", "..."},
      {"..", ".."},
      {"+", "+"},
      {"-", "-"},
      {"->x", "->x"},
      {"1+", "1+"},
      {"a.b", "a.b"},
      {"|a b|", "|a b|"},
      {"|a\\|b\\x41;|", "|a\\|bA|"},
      {"||", "||"},
      {"|abc|", "abc"},
      {"\"\"", "\"\""},
      {"\"a\\ab\\bc\\td\\ne\\rf\\\"g\\\\h\\|i\"", "\"a\\x7;b\\x8;c\\td\\ne\\rf\\\"g\\\\h|i\""},
      {"\"\\x41;\\x3bb;\"", "\"A\xce\xbb\""},
      {"\"one \\   \n    two\"", "\"one two\""},
      {"\"one\\\r\n two\"", "\"onetwo\""},
      {"\"caf\xc3\xa9\"", "\"caf\xc3\xa9\""},
      {"#\\a", "#\\a"},
      {"#\\A", "#\\A"},
      {"#\\(", "#\\("},
      {"#\\ ", "#\\space"},
      {"#\\x", "#\\x"},
      {"#\\x41", "#\\A"},
      {"#\\x3bb", "#\\\xce\xbb"},
      {"#\\space", "#\\space"},
      {"#\\newline", "#\\newline"},
      {"#\\tab", "#\\tab"},
      {"#\\null", "#\\null"},
      {"#\\nul", "#\\null"},
      {"#\\alarm", "#\\alarm"},
      {"#\\backspace", "#\\backspace"},
      {"#\\delete", "#\\delete"},
      {"#\\rubout", "#\\delete"},
      {"#\\escape", "#\\escape"},
      {"#\\altmode", "#\\escape"},
      {"#\\return", "#\\return"},
      {"#\\linefeed", "#\\newline"},
      {"#\\page", "#\\xc"},
      {"()", "()"},
      {"(1 2 3)", "(1 2 3)"},
      {"(1 . 2)", "(1 . 2)"},
      {"(1 2 . 3)", "(1 2 . 3)"},
      {"(1 . (2 3))", "(1 2 3)"},
      {"((()))", "((()))"},
      {"((() ()) ((x)) . ())", "((() ()) ((x)))"},
      {"(((a) b) c)", "(((a) b) c)"},
      {"(( (1) . 2))", "(((1) . 2))"},
      {"(a .b)", "(a .b)"},
      {"#()", "#()"},
      {"#(1 #(2) (3))", "#(1 #(2) (3))"},
      {"'a", "(quote a)"},
      {"`(a ,b ,@c)", "(quasiquote (a (unquote b) (unquote-splicing c)))"},
      {"''a", "(quote (quote a))"},
      {"(a 'b . 'c)", "(a (quote b) quote c)"},
      {"  ; comment\n  (1 ; inside\n 2)  ; after", "(1 2)"},
      {"#| block #| nested |# still |# x", "x"},
      {"(1 #;2 3)", "(1 3)"},
      {"#;(a b) c", "c"},
      {"c #;(a b)", "c"},
      {"(1 #; #; 2 3 4)", "(1 4)"},
      {"(1 . 2 #;3)", "(1 . 2)"},
      {"(a\"b\")", "(a \"b\")"},
      {"(a|b|c)", "(a b c)"},
      {"#0=(a b . #0#)", "#0=(a b . #0#)"},
      {"#0=#(1 #0#)", "#0=#(1 #0#)"},
      {"(#1=(x) #1#)", "((x) (x))"},
      {"#0=(#1=(a . #1#) . #0#)", "#0=(#1=(a . #1#) . #0#)"},
      // A label whose datum is a reference to an enclosing one.
      {"#0=(#1=#0# #1#)", "#0=(#0# #0#)"},
      {"#;#1=(#0=#1#) #0#", "#0=(#0#)"},
      // Labels made inside a datum comment and used after it.
      {"(#;#0=(a #1=(b #0#)) #1#)", "(#0=(b (a #0#)))"},
      {"(#;#0=(a (c #0#) #1=(b #0#)) #1#)", "(#0=(b #1=(a (c #1#) #0#)))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Value v = read(c.text);
      EXPECT_EQ(write_string(v), c.written);
      // Called for rows without a cycle too, so no row has to say which kind it is.
      break_cycles(v);
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// Each label referenced inside its own datum, under all the others: the
// shape that once made reading quadratic (100,000 levels took hours). Every
// level must point back to its own list.
TEST(Reader, NestedSelfReferencesAreEachPatchedOnce) {
  constexpr int k_levels = 100'000;
  std::string text;
  // Two levels would give #0=(#1=(x #1#) #0#): the car of a level is the next one down, and its
  // second element refers to the level itself. The references run from the highest number to 0
  // because the innermost list closes first.
  for (int i = 0; i < k_levels; ++i) text += "#" + std::to_string(i) + "=(";
  text += "x";
  for (int i = k_levels - 1; i >= 0; --i) text += " #" + std::to_string(i) + "#)";
  Value v = read(text);
  // Mismatches are counted, so a broken reader gives one failure here and not up to 100,000.
  int wrong = 0;
  // The pointer follows the cars in place while v keeps the structure alive; after the last level
  // it rests on x.
  const Value* level = &v;
  for (int i = 0; i < k_levels; ++i) {
    const Value& self = car(cdr(*level));
    if (!eq(self, *level)) ++wrong;
    level = &car(*level);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(eq(*level, symbol("x")));
  break_cycles(v);
}

TEST(Reader, ReadsNumbersThroughTheNumberSyntax) {
  // Expected texts are normalised: 6/4 is reduced to 3/2, #e1.5 becomes the exact 3/2, and #i3/4
  // the inexact .75.
  const ReadCase cases[] = {
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-4611686018427387905", "-4611686018427387905"},
      {"6/4", "3/2"},
      {"-1/3", "-1/3"},
      {"1.5", "1.5"},
      {"1e3", "1000."},
      {"#e1.5", "3/2"},
      {"#i3/4", ".75"},
      {"+inf.0", "+inf.0"},
      {"-inf.0", "-inf.0"},
      {"+nan.0", "+nan.0"},
      {"(1.5 . 2/3)", "(1.5 . 2/3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      EXPECT_EQ(write_string(read(c.text)), c.written);
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(Reader, SymbolsAreCaseSensitiveAndInterned) {
  // This holds only if reading a name yields the very symbol that symbol() returns. In the last
  // check the bars delimit the name and are not part of it.
  EXPECT_TRUE(eq(read("abc"), symbol("abc")));
  EXPECT_FALSE(eq(read("abc"), read("ABC")));
  EXPECT_TRUE(eq(read("|hello world|"), symbol("hello world")));
}

TEST(Reader, LabelsShareTheObject) {
  Value shared = read("(#0=(x) #0#)");
  // Two equal copies would also be written as ((x) (x)), so only eq can show that both elements
  // are one object.
  EXPECT_TRUE(eq(car(shared), car(cdr(shared))));
  Value cycle = read("#0=(a b . #0#)");
  EXPECT_TRUE(eq(cdr(cdr(cycle)), cycle));
  Value in_vector = read("#0=#(1 #0#)");
  EXPECT_TRUE(eq(detail::as<detail::Vector>(in_vector)->items[1], in_vector));
  break_cycles(cycle);
  break_cycles(in_vector);
}

struct BadCase {
  const char* text;
  // Compared whole, position included. Lines and columns count from 1, and a column is a
  // character, not a byte: after a quote and a two-byte letter, a bad byte is at column 3.
  const char* message;
};

TEST(Reader, RefusesAnythingButOneDatumNamingWhere) {
  const BadCase cases[] = {
      {"", "read: no datum at line 1, column 1"},
      {"  ; only a comment\n", "read: no datum at line 2, column 1"},
      {"#;1", "read: no datum at line 1, column 4"},
      {"1 2", "read: more than one datum at line 1, column 3"},
      {"(a)\n  b", "read: more than one datum at line 2, column 3"},
      {")", "read: unexpected ) at line 1, column 1"},
      {"(1))", "read: unexpected ) at line 1, column 4"},
      {"(1 '))", "read: unexpected ) at line 1, column 5"},
      {"(1 2", "read: unterminated list at line 1, column 1"},
      {"(1 #(2", "read: unterminated vector at line 1, column 4"},
      {"'", "read: missing datum after quote at line 1, column 1"},
      {"(a ,@", "read: missing datum after unquote-splicing at line 1, column 4"},
      {"(a #;)", "read: unexpected ) at line 1, column 6"},
      {"#0=", "read: missing datum after #0= at line 1, column 1"},
      {".", "read: unexpected dot at line 1, column 1"},
      {"( . 1)", "read: unexpected dot at line 1, column 3"},
      {"#(1 . 2)", "read: unexpected dot at line 1, column 5"},
      {"(1 . . 2)", "read: unexpected dot at line 1, column 6"},
      {"(1 . )", "read: missing datum after a dot at line 1, column 6"},
      {"(1 . 2 3)", "read: more than one datum after a dot at line 1, column 8"},
      {"\"abc", "read: unterminated string at line 1, column 1"},
      {"(x \"ab\\", "read: unterminated string at line 1, column 4"},
      {"\"a\\qb\"", "read: unknown escape \\q at line 1, column 3"},
      {"\"a\\x41\"", "read: bad \\x escape at line 1, column 3"},
      {"\"a\\x;\"", "read: bad \\x escape at line 1, column 3"},
      {"\"\\xD800;\"", "read: character code out of range in \\x escape at line 1, column 2"},
      {"\"\\x110000;\"", "read: character code out of range in \\x escape at line 1, column 2"},
      {"\"a\\  b\"", "read: bad line continuation at line 1, column 3"},
      {"|abc", "read: unterminated |symbol| at line 1, column 1"},
      {"|a\\\nb|", "read: unknown escape \\ before U+000A at line 1, column 3"},
      {"#\\", "read: missing character after #\\ at line 1, column 1"},
      {"#\\bogus", "read: unknown character name #\\bogus at line 1, column 1"},
      {"#\\xD800", "read: character code out of range #\\xD800 at line 1, column 1"},
      {"#tru", "read: unknown syntax #tru at line 1, column 1"},
      {"#", "read: unknown syntax # at line 1, column 1"},
      {"#u8(1)", "read: unknown syntax #u8 at line 1, column 1"},
      {"#xZZ", "read: bad number #xZZ at line 1, column 1"},
      {"(1 #e1e1000000000)",
       "read: string->number: exponent too large for an exact number at line 1, column 4"},
      {"(#0=(a . #0#)) x", "read: more than one datum at line 1, column 16"},
      {"#1#", "read: undefined datum label #1# at line 1, column 1"},
      {"(#1=a #1=b)", "read: datum label #1= defined twice at line 1, column 7"},
      {"#0=#0#", "read: datum label #0= has no datum at line 1, column 1"},
      {"#12x", "read: unknown syntax #12 at line 1, column 1"},
      {"#| never closed", "read: unterminated block comment at line 1, column 1"},
      {"(a\n b\n \xff)", "read: invalid UTF-8 at line 3, column 2"},
      {"\"\xc3\xa9\xc3\"", "read: invalid UTF-8 at line 1, column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      read(c.text);
      // Reached only if read returned; the failure is recorded without ending the test, so later
      // rows still run.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // Both sides are C strings, so EXPECT_EQ would compare pointers, not characters.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Reader, NestingLimit) {
  // With exactly this many parentheses, the only error is that the text ends, reported at the
  // innermost list, which opens in column limit. One more is refused as it opens, in column limit
  // + 1.
  const std::size_t limit = limits::k_max_read_depth;
  // Opening parentheses only: the limit applies as lists open, so neither
  // case needs the memory of a complete datum that deep.
  const struct {
    std::size_t opens;
    std::string message;
  } cases[] = {
      {limit, "read: unterminated list at line 1, column " + std::to_string(limit)},
      {limit + 1, "read: datum nested deeper than " + std::to_string(limit) + " levels at line 1, column " +
                      std::to_string(limit + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opens);
    try {
      read(std::string(c.opens, '('));
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(Reader, DeepNestingUsesNoCallStack) {
  // The depth has to stay within limits::k_max_read_depth, or read would throw before the walk.
  constexpr std::size_t k_depth = 1'000'000;
  std::string text(k_depth, '(');
  text += "x";
  text.append(k_depth, ')');
  Value v = read(text);
  std::size_t depth = 0;
  // The loop ends at x, which is no pair, so it counts one step per parenthesis.
  for (Value p = v; p.is_pair(); p = car(p)) ++depth;
  EXPECT_EQ(depth, k_depth);

  // Quote marks nest without parentheses: each becomes (quote datum), so the next level down is
  // the second element, reached with car(cdr(p)).
  std::string quotes(k_depth, '\'');
  quotes += "x";
  depth = 0;
  for (Value p = read(quotes); p.is_pair(); p = car(cdr(p))) ++depth;
  EXPECT_EQ(depth, k_depth);
}

}  // namespace
}  // namespace tildefmt::testing
