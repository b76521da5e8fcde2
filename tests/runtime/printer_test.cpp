/*
 * Checks the text that write_string, display_string and pretty_string make from values, and what
 * the bounded printers do at their limit. Table tests walk rows of value and expected text; other
 * tests build a value in steps and inspect its text or read it back. A cycle is made by storing an
 * object into a slot of its own structure, and such a value goes to break_cycles after its last
 * check, since the checks need the cycle whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/atom_text.hpp"
#include "runtime/object.hpp"
#include "runtime/utf8.hpp"
#include "tildefmt/tildefmt.hpp"

namespace tildefmt::testing {
namespace {

// One value with both renderings, which differ where quoting matters: the string a"b\c is written
// in quotes with its quote and backslash escaped, but displayed as it stands.
struct TextCase {
  const char* what;
  Value value;
  std::string written;
  std::string displayed;
};

TEST(Printer, WriteAndDisplayTexts) {
  // Texts holding a NUL are given an explicit length, because std::string made from a bare literal
  // stops at the first zero byte. Symbols are expected in bars where the bare name would read as
  // something else: 12 as a number, a single . as a dot. Names such as 1+ and ... stay bare.
  const TextCase cases[] = {
      {"string", make_string("a\"b\\c"), "\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"empty string", make_string(""), "\"\"", ""},
      {"named escapes", make_string("\n\t\r"), "\"\\n\\t\\r\"", "\n\t\r"},
      {"controls in hex", make_string(std::string("\x01\x1b\x7f", 3) + "\xc2\x85"),
       "\"\\x1;\\x1b;\\x7f;\\x85;\"", "\x01\x1b\x7f\xc2\x85"},
      {"nul in a string", make_string(std::string("a\0b", 3)), "\"a\\x0;b\"", std::string("a\0b", 3)},
      {"non-ASCII kept", make_string("\xce\xbb\xe2\x82\xac"), "\"\xce\xbb\xe2\x82\xac\"",
       "\xce\xbb\xe2\x82\xac"},
      {"letter", Value::character('a'), "#\\a", "a"},
      {"space", Value::character(' '), "#\\space", " "},
      {"newline", Value::character('\n'), "#\\newline", "\n"},
      {"tab", Value::character('\t'), "#\\tab", "\t"},
      {"null char", Value::character(0), "#\\null", std::string(1, '\0')},
      {"delete", Value::character(127), "#\\delete", "\x7f"},
      {"alarm", Value::character(7), "#\\alarm", "\x07"},
      {"backspace", Value::character(8), "#\\backspace", "\x08"},
      {"escape", Value::character(27), "#\\escape", "\x1b"},
      {"return", Value::character(13), "#\\return", "\r"},
      {"other control", Value::character(1), "#\\x1", "\x01"},
      {"C1 control", Value::character(0x85), "#\\x85", "\xc2\x85"},
      {"no-break space", Value::character(0xA0), "#\\xa0", "\xc2\xa0"},
      {"lambda", Value::character(0x3BB), "#\\\xce\xbb", "\xce\xbb"},
      {"paren char", Value::character('('), "#\\(", "("},
      {"plain symbol", symbol("abc"), "abc", "abc"},
      {"symbol with blank", symbol("a b"), "|a b|", "a b"},
      {"symbol with bar", symbol("a|b\\c"), "|a\\|b\\\\c|", "a|b\\c"},
      {"empty symbol", symbol(""), "||", ""},
      {"dot symbol", symbol("."), "|.|", "."},
      {"numeric symbol", symbol("12"), "|12|", "12"},
      {"inf symbol", symbol("+inf.0"), "|+inf.0|", "+inf.0"},
      {"hash symbol", symbol("#foo"), "|#foo|", "#foo"},
      {"quote symbol", symbol("'x"), "|'x|", "'x"},
      {"paren symbol", symbol("a(b"), "|a(b|", "a(b"},
      {"semicolon symbol", symbol("a;b"), "|a;b|", "a;b"},
      {"control symbol", symbol("a\nb"), "|a\\nb|", "a\nb"},
      {"sign symbols", list({symbol("+"), symbol("-"), symbol("..."), symbol("1+"), symbol("->")}),
       "(+ - ... 1+ ->)", "(+ - ... 1+ ->)"},
      {"true", Value::boolean(true), "#t", "#t"},
      {"false", Value::boolean(false), "#f", "#f"},
      {"empty list", Value::null(), "()", "()"},
      {"fixnum", integer(-42), "-42", "-42"},
      {"eof", Value::eof(), "#<eof>", "#<eof>"},
      {"unspecified", Value::unspecified(), "#<unspecified>", "#<unspecified>"},
      {"procedure", procedure("my-proc", [](auto) { return Value(); }), "#<procedure my-proc>",
       "#<procedure my-proc>"},
      {"output port", open_output_string(), "#<output-port>", "#<output-port>"},
      {"input port", open_input_string("x"), "#<input-port>", "#<input-port>"},
      {"list", list({integer(1), make_string("s"), Value::character('c'), symbol("a b")}),
       "(1 \"s\" #\\c |a b|)", "(1 s c a b)"},
      {"dotted", cons(integer(1), cons(integer(2), integer(3))), "(1 2 . 3)", "(1 2 . 3)"},
      {"pair", cons(symbol("a"), make_string("b")), "(a . \"b\")", "(a . b)"},
      {"nested", list({list({}), list({list({integer(1)})}), Value::null()}), "(() ((1)) ())",
       "(() ((1)) ())"},
      {"vector", vector(std::vector<Value>{integer(1), list({integer(2), integer(3)}), make_string("x")}),
       "#(1 (2 3) \"x\")", "#(1 (2 3) x)"},
      {"empty vector", vector(std::vector<Value>{}), "#()", "#()"},
      {"vector in list tail", cons(integer(1), vector(std::vector<Value>{integer(2)})), "(1 . #(2))",
       "(1 . #(2))"},
      {"quote form kept as a list", list({symbol("quote"), symbol("x")}), "(quote x)", "(quote x)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(write_string(c.value), c.written);
    EXPECT_EQ(display_string(c.value), c.displayed);
  }
}

TEST(Printer, NumbersUseTheNumberText) {
  // Each text is already in the printer's own spelling, so a read and a write must return the same
  // characters: .5 without a leading zero, 1. with its point.
  const char* texts[] = {"123456789012345678901234567890",
                         "-4611686018427387905",
                         "1/3",
                         "-7/2",
                         ".5",
                         "1.",
                         "1e21",
                         "+inf.0",
                         "-inf.0",
                         "+nan.0",
                         "-0."};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    try {
      EXPECT_EQ(write_string(read(text)), text);
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// Round trip by value, not by text: any spelling passes as long as the reader takes it back to an
// equal value.
TEST(Printer, WrittenTextReadsBackEqual) {
  std::vector<std::string> sources = {
      "123456789012345678901234567890",
      "-98765432109876543210/7",
      "0.1",
      "-2.5e-300",
      "1e300",
      "5e-324",
      "4611686018427387904",
      "-4611686018427387904",
  };
  std::vector<Value> values;
  for (const std::string& s : sources) {
    try {
      values.push_back(read(s));
    } catch (const Error& e) {
      ADD_FAILURE() << s << ": " << e.what();
    }
  }
  std::string all_chars;
  // Code points 0 to 0xFF put the controls, the quote, the bar and the backslash in one text; the
  // two added after them take two and four bytes. It serves as a string and as a symbol name, so
  // both kinds of quoting meet the same characters.
  for (char32_t c = 0; c < 0x100; ++c) utf8_append(all_chars, c);
  utf8_append(all_chars, 0x3BB);
  utf8_append(all_chars, 0x1F600);
  values.push_back(make_string(all_chars));
  values.push_back(symbol(all_chars));
  // A braced list in a range-for needs one element type, hence the casts of the char literals.
  for (char32_t c : {0x0U, 0x7U, 0x8U, 0x9U, 0xAU, 0xDU, 0x1BU, 0x20U, 0x7FU, 0x85U, 0xA0U, 0x3BBU, 0x1F600U,
                     static_cast<unsigned>('x'), static_cast<unsigned>('('), static_cast<unsigned>(';'),
                     static_cast<unsigned>('#')}) {
    values.push_back(Value::character(c));
  }
  // Written bare, 1 or +nan.0 would come back as a number and #t as a boolean, and equal would
  // fail. Names that need no bars, such as + and .., must survive too.
  for (const char* name : {"a b", "", ".", "..", "1", "+1", "-", "+", "#t", "a|b", "a\\b", "x\"y", "'q", ",q",
                           "`q", "1/2", "+nan.0", ".5", "ABC"}) {
    values.push_back(symbol(name));
  }
  values.push_back(list({integer(1), cons(make_string("a\\\"b"), Value::character(' ')),
                         vector(std::vector<Value>{symbol("x y"), Value::null(), Value::boolean(false)}),
                         list({list({})})}));
  for (const Value& v : values) {
    std::string text = write_string(v);
    SCOPED_TRACE(text);
    try {
      EXPECT_TRUE(equal(read(text), v));
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// One text serves for write and display, because the rows hold only integers and a plain symbol,
// which both print alike.
struct CycleCase {
  const char* what;
  Value value;
  const char* written;
};

// (1 2 3) whose last pair points back to the pair at `index`.
Value ring(std::size_t index) {
  // index runs from 0 to 2. With 1, the target is the pair holding 2, so the list goes 1 2 3 2 3
  // and on.
  Value v = list({integer(1), integer(2), integer(3)});
  Value target = v;
  for (std::size_t i = 0; i < index; ++i) target = cdr(target);
  set_cdr(cdr(cdr(v)), target);
  return v;
}

Value self_vector() {
  Value v = vector(std::vector<Value>{integer(1), Value::null()});
  // The vector has to exist before it can hold itself, so the null in slot 1 is overwritten here.
  detail::as<detail::Vector>(v)->items[1] = v;
  return v;
}

// The cycle runs through the element, not the tail: the car is the pair itself and the cdr stays
// null.
Value car_loop() {
  Value v = list({Value::null()});
  set_car(v, v);
  return v;
}

// Four elements but two objects: the first sight of each carries its label, and the repeat prints
// as a bare reference.
Value two_cycles() {
  Value a = ring(0);
  Value b = self_vector();
  return list({a, b, a, b});
}

// The same pair is reached three times. Its expected text is repeated in full, since sharing
// without a cycle earns no label.
Value shared_without_cycle() {
  Value s = list({symbol("a")});
  return list({s, s, vector(std::vector<Value>{s})});
}

TEST(Printer, CyclesAreWrittenWithLabels) {
  const CycleCase cases[] = {
      {"whole list", ring(0), "#0=(1 2 3 . #0#)"},
      {"inner tail", ring(1), "(1 . #0=(2 3 . #0#))"},
      {"last pair", ring(2), "(1 2 . #0=(3 . #0#))"},
      {"vector", self_vector(), "#0=#(1 #0#)"},
      {"car", car_loop(), "#0=(#0#)"},
      {"two labels, each referred to again", two_cycles(), "(#0=(1 2 3 . #0#) #1=#(1 #1#) #0# #1#)"},
      {"shared but acyclic is plain", shared_without_cycle(), "((a) (a) #((a)))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = write_string(c.value);
    EXPECT_EQ(text, c.written);
    EXPECT_EQ(display_string(c.value), c.written);
    try {
      // The labels must rebuild the same shape, and equal has to finish on two cyclic values. The
      // copy has a cycle of its own, so it is broken separately from c.value.
      Value back = read(text);
      EXPECT_EQ(write_string(back), text);
      EXPECT_TRUE(equal(back, c.value));
      break_cycles(back);
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
    break_cycles(c.value);
  }
}

TEST(Printer, CycleEnteredThroughItsOwnSlot) {
  Value a = list({integer(1)});
  // The first pair leads to the second and the second back to the first, so printing from the cdr
  // starts at 2 and passes 1 before it returns.
  set_cdr(a, cons(integer(2), a));
  // The only reference to the second pair is the cdr of the first, and
  // that slot is what the printer is given.
  EXPECT_EQ(write_string(cdr(a)), "#0=(2 1 . #0#)");
  EXPECT_EQ(pretty_string(cdr(a)), "#0=(2 1 . #0#)\n");
  break_cycles(a);
}

TEST(Printer, LongCycleIsCutOnce) {
  constexpr int k_length = 100'000;
  std::vector<Value> items;
  for (int i = 0; i < k_length; ++i) items.push_back(integer(i));
  Value v = list(items);
  Value last = v;
  while (!cdr(last).is_null()) last = cdr(last);
  set_cdr(last, v);
  std::string text = write_string(v);
  // Ten characters cover the label and the first three elements; the ending below shows the
  // reference in the tail.
  EXPECT_EQ(text.substr(0, 10), "#0=(0 1 2 ");
  EXPECT_TRUE(text.ends_with(" 99998 99999 . #0#)"));
  break_cycles(v);
}

TEST(Printer, DeepAndLongDataUseNoCallStack) {
  // A printer that recursed once per level would need a million frames here, so its pending work
  // has to be kept off the call stack.
  constexpr std::size_t k_depth = 1'000'000;
  Value deep = Value::null();
  for (std::size_t i = 0; i < k_depth; ++i) deep = list({deep});
  std::string expected(k_depth, '(');
  expected += "()";
  expected.append(k_depth, ')');
  EXPECT_EQ(write_string(deep), expected);

  Value nested_vectors = integer(0);
  for (std::size_t i = 0; i < k_depth; ++i) nested_vectors = vector(std::vector<Value>{nested_vectors});
  std::string text = write_string(nested_vectors);
  // Each level adds #( and ), three characters, around the single 0, and the openings alone put
  // that 0 at offset 2 * k_depth.
  EXPECT_EQ(text.size(), 3 * k_depth + 1);
  EXPECT_EQ(text.find('0'), 2 * k_depth);

  std::vector<Value> items(k_depth, integer(7));
  std::string flat = write_string(list(items));
  // k_depth digits, k_depth - 1 blanks between them and two parentheses.
  EXPECT_EQ(flat.size(), 2 * k_depth + 1);
}

// Shared halves, 40 levels deep and no cycle: 700 bytes of text that stand
// for 2^40 leaves. The printers stop once the text passes their bound
// (here lowered to 10^5 bytes) instead of building it whole.
TEST(Printer, SharedStructureStopsAtTheBound) {
  std::string source = "(#0=(x)";
  // Both halves of level i are level i - 1, so the leaves double per level: #1 stands for ((x) x)
  // with two, #2 has four.
  for (int i = 1; i <= 40; ++i) {
    source +=
        " #" + std::to_string(i) + "=(#" + std::to_string(i - 1) + "# . #" + std::to_string(i - 1) + "#)";
  }
  // Reading keeps the halves shared, so the datum itself takes fewer than a hundred pairs; it
  // grows only when printed.
  Value dag = read(source + ")");
  constexpr std::size_t k_bound = 100'000;
  for (bool write : {true, false}) {
    std::string out;
    // False reports that the text was cut. What was made up to then stays in out and may overshoot
    // the bound by fewer than 100 bytes.
    EXPECT_FALSE(detail::append_datum_within_limit(out, dag, write, k_bound));
    EXPECT_GT(out.size(), k_bound);
    EXPECT_LT(out.size(), k_bound + 100);
  }
  EXPECT_FALSE(detail::pretty_string_within(dag, k_bound).has_value());
  // Text within the bound is whole, and the same as without one.
  Value small = read("(#0=(x) #1=(#0# . #0#))");
  std::string out;
  // The whole text is 13 bytes, within the 20 allowed here but over the 10 used below.
  EXPECT_TRUE(detail::append_datum_within_limit(out, small, true, 20));
  EXPECT_EQ(out, "((x) ((x) x))");
  EXPECT_EQ(out, write_string(small));
  EXPECT_EQ(detail::pretty_string_within(small, 20), pretty_string(small));
  EXPECT_FALSE(detail::pretty_string_within(small, 10).has_value());
}

}  // namespace
}  // namespace tildefmt::testing
