/*
 * Checks pretty_string, which lays a datum out in at most 79 columns where it can and ends the
 * text with a newline. Small cases compare the exact layout; larger ones check properties instead:
 * the lines stay within the width, and reading the text back gives an equal datum. Further tests
 * cover cycles, shared parts, the length bound of detail::pretty_string_within and very deep
 * nesting. The tests that tie a list into a ring call break_cycles on it when they are done.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/atom_text.hpp"
#include "tildefmt/tildefmt.hpp"

namespace tildefmt::testing {
namespace {

// One layout example: datum is source text that is read first, and pretty is the full expected
// output, with its final newline.
struct LayoutCase {
  const char* what;
  const char* datum;
  const char* pretty;
};

TEST(PrettyPrint, Layouts) {
  // After an atom head, the remaining elements line up under the second element: "(define " takes
  // 8 columns, so the let form starts at column 8, and its body at 13, after "(let ". After a list
  // head, or in a vector, they line up under the first element. Atoms share a line while they fit.
  const LayoutCase cases[] = {
      {"fits on one line", "(define (f x) (list x \"s\" #\\c))", "(define (f x) (list x \"s\" #\\c))\n"},
      {"atom", "\"text\"", "\"text\"\n"},
      {"exactly 79 columns",
       "(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb)",
       "(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb)\n"},
      {"80 columns breaks",
       "(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb)",
       "(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
       " bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb)\n"},
      {"atom head: the rest under the second element",
       "(define (long-function-name argument-one argument-two) (let ((x (compute-something argument-one)) "
       "(y (compute-other argument-two))) (combine x y)))",
       "(define (long-function-name argument-one argument-two)\n"
       "        (let ((x (compute-something argument-one))\n"
       "              (y (compute-other argument-two)))\n"
       "             (combine x y)))\n"},
      {"list head: the rest under the first element",
       "((lambda (first-argument second-argument) (combine first-argument second-argument)) alpha (beta))",
       "((lambda (first-argument second-argument)\n"
       "         (combine first-argument second-argument))\n"
       " alpha\n"
       " (beta))\n"},
      {"atoms fill their lines",
       "(1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36)",
       "(1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29\n"
       " 30 31 32 33 34 35 36)\n"},
      {"closing parentheses count against the width",
       "(f (g aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb))",
       "(f (g aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
       "    bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb))\n"},
      {"vector under its first element",
       "#(alpha-element beta-element gamma-element (delta-element epsilon-element) zeta-element eta)",
       "#(alpha-element\n"
       "  beta-element\n"
       "  gamma-element\n"
       "  (delta-element epsilon-element)\n"
       "  zeta-element\n"
       "  eta)\n"},
      {"dotted tail stays with its dot",
       "(first-long-element (second-long-element third-long-element) fourth-element-here . the-tail-atom)",
       "(first-long-element (second-long-element third-long-element)\n"
       "                    fourth-element-here . the-tail-atom)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pretty_string(read(c.datum)), c.pretty);
  }
}

TEST(PrettyPrint, WidthCountsCharactersNotBytes) {
  std::string name;
  for (int i = 0; i < 38; ++i) name += "\xce\xbb";
  // The list takes 1 + 38 + 1 + 37 + 1 = 78 columns, the string's quotes included, but 116 bytes,
  // because each letter of the name is two bytes. Counting bytes would break it. With one more
  // character in each element it takes 80 columns and must break.
  Value v = list({symbol(name), make_string(std::string(35, 'z'))});
  EXPECT_EQ(pretty_string(v), write_string(v) + "\n");
  Value one_more = list({symbol(name + "\xce\xbb"), make_string(std::string(36, 'z'))});
  EXPECT_EQ(pretty_string(one_more), "(" + name + "\xce\xbb\n \"" + std::string(36, 'z') + "\")\n");
}

// getline drops the newline, so the one that ends the text adds no empty line: "a\nb\n" gives two
// lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A nested expression about `size` levels deep with a few wide leaves.
Value program(int size) {
  Value body = list({symbol("display"), make_string("a string leaf of moderate width")});
  for (int i = 0; i < size; ++i) {
    // Each turn wraps the previous body as the third element, so size turns nest it size levels
    // deep. The two heads differ in length, which varies the indentation.
    body = list({symbol(i % 2 == 0 ? "let" : "when"),
                 list({list({symbol("variable-" + std::to_string(i)), integer(i * 1000)})}), body,
                 list({symbol("cleanup"), integer(i)})});
  }
  return body;
}

TEST(PrettyPrint, BrokenLayoutReadsBackAndStaysInTheWidth) {
  std::string long_list = "(";
  for (int i = 0; i < 40; ++i) long_list += "(item " + std::to_string(i) + ") ";
  long_list += ")";
  const Value data[] = {program(3), program(6), read(long_list),
                        vector(std::vector<Value>{program(2), make_string("x"), program(1)})};
  for (const Value& v : data) {
    std::string text = pretty_string(v);
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // Without a break in the text, the width check below would prove little.
    EXPECT_GT(lines_of(text).size(), 1U);
    // size() counts bytes, which equals columns here because the data is ASCII.
    for (const std::string& line : lines_of(text)) EXPECT_LE(line.size(), 79U);
    EXPECT_TRUE(equal(read(text), v));
  }
}

TEST(PrettyPrint, CyclesUseLabels) {
  Value short_ring = list({integer(1), integer(2)});
  set_cdr(cdr(short_ring), short_ring);
  EXPECT_EQ(pretty_string(short_ring), "#0=(1 2 . #0#)\n");

  std::vector<Value> items;
  // The 30 names come to 290 characters, so this ring cannot fit on one line and the label has to
  // work in a broken layout as well.
  for (int i = 0; i < 30; ++i) items.push_back(symbol("element-" + std::to_string(i)));
  Value long_ring = list(items);
  Value last = long_ring;
  while (!cdr(last).is_null()) last = cdr(last);
  // The last pair has to be found before the ring is closed, since the search stops at the empty
  // list.
  set_cdr(last, long_ring);
  std::string text = pretty_string(long_ring);
  EXPECT_EQ(text.substr(0, 4), "#0=(");
  EXPECT_TRUE(text.ends_with(" . #0#)\n"));
  for (const std::string& line : lines_of(text)) EXPECT_LE(line.size(), 79U);
  Value back = read(text);
  EXPECT_TRUE(equal(back, long_ring));
  // back is a separate ring made by the reader, so it is opened as well. This comes after equal,
  // which needs both rings whole.
  break_cycles(back);
  break_cycles(short_ring);
  break_cycles(long_ring);
}

// Shared parts are laid out once and reused; the text must read exactly as
// for a copy without sharing, and a part that defines a label must not be
// reused, since its later appearances only refer to the label.
TEST(PrettyPrint, SharedPartsReadAsUnsharedCopies) {
  Value halves = list({symbol("leaf")});
  // Each turn uses the same pair as both car and cdr, so 13 pairs stand for 2^12 = 4096
  // appearances of the leaf list, or 8191 pairs once written without sharing.
  for (int i = 0; i < 12; ++i) halves = cons(halves, halves);
  Value row = vector(std::vector<Value>{make_string("a shared vector of some width"), integer(42)});
  Value rows = list({row, symbol("between"), row, list({row, row})});
  for (const Value& v : {halves, rows}) {
    std::string text = pretty_string(v);
    EXPECT_EQ(text, pretty_string(read(write_string(v))));
    EXPECT_TRUE(equal(read(text), v));
  }

  Value ring = list({integer(1), integer(2)});
  set_cdr(cdr(ring), ring);
  Value part = list({ring, symbol("w")});
  // The first appearance of part is 18 characters long, "(#0=(1 2 . #0#) w)", and the later ones
  // 7, "(#0# w)". Reusing the first would define the label again and also give a wrong width.
  Value twice = list({part, part, list({part})});
  EXPECT_EQ(pretty_string(twice), "((#0=(1 2 . #0#) w) (#0# w) ((#0# w)))\n");
  break_cycles(ring);
}

// The bound is the length of the laid-out text: at the limit the text is
// whole, one byte short there is none. The cases take every kind of piece
// the layout measures: labels, references, a dot, vectors, shared parts,
// characters of several bytes, and a broken layout.
TEST(PrettyPrint, BoundIsTheLaidOutLength) {
  Value ring = list({make_string("\xce\xbb\xce\xbb"), integer(2)});
  set_cdr(cdr(ring), ring);
  Value row = vector(std::vector<Value>{symbol("r"), make_string("\xe2\x82\xac")});
  std::vector<Value> wide;
  for (int i = 0; i < 12; ++i) wide.push_back(list({symbol("item"), integer(i), row}));
  const Value data[] = {integer(7), read("(a (b . c) #(1 \"two\" #\\x) . d)"),
                        list({ring, ring, list({ring})}), list({row, row, vector(std::vector<Value>{row})}),
                        list(wide)};
  for (const Value& v : data) {
    std::string text = pretty_string(v);
    SCOPED_TRACE(text);
    // The bound counts bytes and includes the final newline: 7 is laid out as "7\n", so a bound of
    // 2 returns it and a bound of 1 returns nothing.
    EXPECT_EQ(detail::pretty_string_within(v, text.size()), text);
    EXPECT_FALSE(detail::pretty_string_within(v, text.size() - 1).has_value());
  }
  // Confirms that the last datum really is a broken layout, so that the bound was tested with
  // indentation in it.
  EXPECT_GT(lines_of(pretty_string(list(wide))).size(), 1U);
  break_cycles(ring);
}

TEST(PrettyPrint, DeepDataNeitherCrashesNorBlowsUp) {
  constexpr std::size_t k_depth = 1'000'000;
  Value deep = Value::null();
  // A million levels would exhaust the call stack if the layout, the writer or the release of the
  // value used one nested call per level.
  for (std::size_t i = 0; i < k_depth; ++i) deep = list({symbol("f"), deep, integer(1)});
  std::string text = pretty_string(deep);
  // Indentation stops growing past a fixed column, so the text stays
  // proportional to the datum.
  EXPECT_LT(text.size(), 100 * k_depth);
  EXPECT_GT(text.find('\n'), 0U);
  // Line breaks and indentation aside, the text is the written datum.
  std::string joined;
  // A newline and the spaces after it become one space, as a break stands where the written form
  // has a single space. The final newline has nothing after it and adds none. No string in this
  // datum holds a newline, so each one found is a layout break.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      joined += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    if (i + 1 < text.size()) joined += ' ';
  }
  EXPECT_EQ(joined, write_string(deep));
}

}  // namespace
}  // namespace tildefmt::testing
