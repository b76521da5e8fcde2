/*
 * Renders values through obj->string, format:char->string and the ~s directive and compares the
 * text with expected strings. The helpers with_options and render turn a value and a text of flags
 * into one call. Later tests bind format:custom-types to lists of (predicate . renderer) pairs,
 * which are consulted before the built-in rendering, and check their order, errors and nesting
 * limit. The remaining tests cover cyclic, very deep and very long data. Tests that tie data into
 * a cycle pass it to break_cycles when they are done with it, since no rendering should follow
 * that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_support.hpp"
#include "runtime/limits.hpp"
#include "runtime/object.hpp"

namespace tildefmt::testing {
namespace {

// The options are read as separate data, not as one list: "slashify readproof" adds two symbols
// after obj and makes a call with three arguments.
std::vector<Value> with_options(const Value& obj, const char* options) {
  std::vector<Value> args{obj};
  for (Value& o : read_all(options)) args.push_back(o);
  return args;
}

std::string render(Runtime& rt, const Value& obj, const char* options = "") {
  return call_text(rt, "obj->string", with_options(obj, options));
}

// The data field is Scheme source for one value and options is the text of the flags. Raw string
// literals keep the Scheme backslashes and quotes apart from the C++ ones.
struct PrintCase {
  const char* data;
  const char* options;
  const char* expected;
};

TEST(ObjectPrinter, RendersEachKindWithAndWithoutFlags) {
  Runtime rt;
  // The flags decide only how a string or character at the top is written; inside a list or vector
  // it is always slashified, as the row with "x" and #\y shows. Slashify puts a backslash before a
  // quote or backslash but leaves newline and tab as they are. An improper list is written pair by
  // pair, so (1 2 . 3) becomes (1 . (2 . 3)). Options it does not know, such as foo or 7, change
  // nothing, and neither does a repeated flag.
  const PrintCase cases[] = {
      {R"("a\"b")", "", "a\"b"},
      {R"("a\"b")", "slashify", R"("a\"b")"},
      {R"("a\\b")", "slashify", R"("a\\b")"},
      {R"("")", "slashify", R"("")"},
      {"\"a\nb\tc\"", "slashify", "\"a\nb\tc\""},
      {R"("é")", "slashify", R"("é")"},
      {"#t", "", "#t"},
      {"#f", "readproof", "#f"},
      {"42", "slashify readproof", "42"},
      {"-7/3", "", "-7/3"},
      {"2.5", "", "2.5"},
      {"123456789012345678901234567890", "", "123456789012345678901234567890"},
      {"abc", "slashify", "abc"},
      {"|a b|", "slashify", "a b"},
      {"#\\a", "", "a"},
      {"#\\a", "slashify", "#\\a"},
      {"()", "", "()"},
      {"()", "readproof", "()"},
      {R"(("x" #\y))", "", R"(("x" #\y))"},
      {"(1)", "", "(1)"},
      {"(1 . 2)", "", "(1 . 2)"},
      {"(1 2 . 3)", "", "(1 . (2 . 3))"},
      {"((1 . 2) 3)", "", "((1 . 2) 3)"},
      {"#()", "", "#()"},
      {"#(1 (2 3))", "", "#(1 (2 3))"},
      {R"(#("s" #\space))", "", R"(#("s" #\space))"},
      {"5", "foo bar 7", "5"},
      {R"("a")", "readproof readproof", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("data: ") + c.data + "  options: " + c.options);
    EXPECT_EQ(render(rt, datum(c.data), c.options), c.expected);
  }
}

TEST(ObjectPrinter, ValuesWithoutReadSyntaxAreQuotedWhenReadproof) {
  Runtime rt;
  struct Case {
    Value value;
    const char* plain;
  };
  // These values are built in code because no source text stands for them. A built-in procedure
  // and one made here give the same text, so the name "p" does not show.
  const Case cases[] = {
      {rt.get("obj->string"), "#<procedure>"},
      {procedure("p", [](auto) { return Value::unspecified(); }), "#<procedure>"},
      {open_output_string(), "#<output-port>"},
      {open_input_string("x"), "#<input-port>"},
      {Value::eof(), "#<eof-object>"},
      {Value::unspecified(), "#<unspecified>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(render(rt, c.value), c.plain);
    EXPECT_EQ(render(rt, c.value, "slashify"), c.plain);
    EXPECT_EQ(render(rt, c.value, "readproof"), std::string("\"") + c.plain + "\"");
  }
  // The readproof flag reaches the elements; the slashify flag is always on there.
  Value nested = list({integer(1), Value::eof(), vector(std::vector<Value>{Value::unspecified()})});
  EXPECT_EQ(render(rt, nested, "readproof"), R"((1 "#<eof-object>" #("#<unspecified>")))");
  EXPECT_EQ(render(rt, nested), "(1 #<eof-object> #(#<unspecified>))");
}

// eq compares identity, not contents. Callers may get their own string back and must not treat the
// result as a fresh copy; only slashify, which has to add quotes, makes a new one here.
TEST(ObjectPrinter, StringWithoutSlashifyIsTheArgumentItself) {
  Runtime rt;
  Value s = make_string("a\"b");
  EXPECT_TRUE(eq(rt.call("obj->string", {s}), s));
  EXPECT_TRUE(eq(rt.call("obj->string", {s, symbol("readproof")}), s));
  Value quoted = rt.call("obj->string", {s, symbol("slashify")});
  EXPECT_FALSE(eq(quoted, s));
  EXPECT_EQ(string_utf8(quoted), R"("a\"b")");
  Value empty = make_string("");
  EXPECT_TRUE(eq(rt.call("obj->string", {empty}), empty));
}

TEST(ObjectPrinter, CharacterReadSyntax) {
  Runtime rt;
  struct Case {
    char32_t code;
    const char* expected;
  };
  // Codes above 126 without a name are written in octal: 955 is 1 * 512 + 6 * 64 + 7 * 8 + 3,
  // hence #\1673, and 128 is the first such code with #\200. The delete character 127 has the name
  // del.
  const Case cases[] = {
      {U'\n', "#\\newline"}, {U' ', "#\\space"}, {0, "#\\nul"},   {9, "#\\ht"},
      {13, "#\\cr"},         {31, "#\\us"},      {127, "#\\del"}, {128, "#\\200"},
      {233, "#\\351"},       {955, "#\\1673"},   {U'a', "#\\a"},  {U'~', "#\\~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(call_text(rt, "format:char->string", {Value::character(c.code)}), c.expected);
  }
  // An integer is refused even when it would be a valid code, so there is no silent conversion of
  // 65 to the letter A.
  EXPECT_EQ(call_error(rt, "format:char->string", {integer(65)}), "format:char->string: not a character: 65");
}

TEST(ObjectPrinter, CharacterNamesAndCharToStringAreReadThroughTheirGlobals) {
  Runtime rt;
  std::vector<Value> names;
  // The table is indexed by character code, so 33 names cover codes 0 to 32 and a space picks c32.
  // Newline has code 10 but still prints as newline, which shows that its name does not come from
  // the table.
  for (int i = 0; i < 33; ++i) names.push_back(make_string("c" + std::to_string(i)));
  rt.set("format:ascii-non-printable-charnames", vector(names));
  EXPECT_EQ(call_text(rt, "format:char->string", {Value::character(U' ')}), "#\\c32");
  EXPECT_EQ(call_text(rt, "format:char->string", {Value::character(U'\n')}), "#\\newline");

  // With a single name in the table, code 5 lies outside it. The lookup is checked, and the error
  // names the global so that whoever replaced the table can find the cause.
  rt.set("format:ascii-non-printable-charnames", vector(std::vector<Value>{make_string("zero")}));
  EXPECT_EQ(call_error(rt, "format:char->string", {Value::character(5)}),
            "vector-ref: index 5 is out of range for format:ascii-non-printable-charnames");

  // The replacement is used for a slashified character and for a character inside a list, where
  // slashify is in force. A plain character at the top is written as itself without the call, so
  // the last check still gives q.
  rt.set("format:char->string", procedure("mine", [](auto) { return make_string("C"); }));
  Value ch = Value::character(U'q');
  EXPECT_EQ(render(rt, ch, "slashify"), "C");
  EXPECT_EQ(render(rt, list({ch, make_string("s")})), "(C \"s\")");
  EXPECT_EQ(render(rt, ch), "q");
}

// Wraps a C++ test as a Scheme predicate that must be called with at least one argument. A
// non-null calls pointer counts the calls and has to stay valid as long as the predicate can run.
Value predicate(bool (*test)(const Value&), int* calls = nullptr) {
  return procedure("pred", [test, calls](std::span<const Value> a) {
    if (calls) ++*calls;
    return Value::boolean(test(a[0]));
  });
}

Value constant_renderer(const char* text) {
  return procedure("render", [text](auto) { return make_string(text); });
}

TEST(ObjectPrinter, CustomTypesComeFirstInListOrder) {
  Runtime rt;
  int later_calls = 0;
  Value tag = make_string("TAG");
  // The part after the dot is either a procedure that makes the text or, as with tag, the text
  // itself. The counter sits on the last entry, so it moves only when the entries before it have
  // both failed to match.
  rt.set("format:custom-types",
         list({cons(predicate([](const Value& v) { return v.is_string(); }), constant_renderer("S")),
               cons(predicate([](const Value& v) { return v.is_number(); }), tag),
               cons(predicate([](const Value& v) { return v.is_boolean(); }, &later_calls),
                    constant_renderer("ANY"))}));
  EXPECT_EQ(render(rt, make_string("abc")), "S");
  // Readproof puts quotes around a custom text, since the reader could not take it otherwise. A
  // fixed text without that flag is handed back as the same object, which the eq check on tag
  // relies on.
  EXPECT_EQ(render(rt, make_string("abc"), "slashify readproof"), "\"S\"");
  EXPECT_EQ(later_calls, 0);
  Value n = integer(5);
  EXPECT_TRUE(eq(rt.call("obj->string", {n}), tag));
  EXPECT_EQ(render(rt, n, "readproof"), "\"TAG\"");
  // Elements of lists and the element list of a vector are searched too.
  EXPECT_EQ(render(rt, datum("(1 \"x\")")), "(TAG S)");
  EXPECT_EQ(later_calls, 1);  // the list itself, not its elements
  EXPECT_EQ(render(rt, datum("#t")), "ANY");
  // No earlier entry accepts #t, so the counting predicate runs once more and this time matches.
  EXPECT_EQ(later_calls, 2);
}

// A vector is written as # followed by the rendering of its element list, and that list goes
// through the custom types like any other. For #(1 2) the list (1 2) is a pair and gives L, so the
// result is #L, or #"L" with readproof. An empty vector has the empty list, which is no pair, and
// keeps its usual text.
TEST(ObjectPrinter, CustomPredicateForListsGovernsVectors) {
  Runtime rt;
  rt.set("format:custom-types",
         list({cons(predicate([](const Value& v) { return v.is_pair(); }), constant_renderer("L"))}));
  EXPECT_EQ(render(rt, datum("#(1 2)")), "#L");
  EXPECT_EQ(render(rt, datum("#()")), "#()");
  EXPECT_EQ(render(rt, datum("(1 2)"), "readproof"), "\"L\"");
  EXPECT_EQ(render(rt, datum("#(1 2)"), "readproof"), "#\"L\"");
  // The list is read afresh on every call.
  rt.set("format:custom-types", Value::null());
  EXPECT_EQ(render(rt, datum("#(1 2)")), "#(1 2)");
}

// A custom result of the wrong type causes no error as long as it is only passed on. It fails when
// it has to be joined to other text, such as the quotes for readproof or the parentheses of an
// enclosing list.
TEST(ObjectPrinter, CustomTextThatIsNoString) {
  Runtime rt;
  Value odd = integer(99);
  rt.set("format:custom-types", list({cons(predicate([](const Value& v) { return v.is_symbol(); }), odd)}));
  EXPECT_TRUE(eq(rt.call("obj->string", {symbol("s")}), odd));
  EXPECT_EQ(call_error(rt, "obj->string", {symbol("s"), symbol("readproof")}),
            "string-append: custom rendering is not a string: 99");
  EXPECT_EQ(call_error(rt, "obj->string", {list({symbol("s")})}),
            "string-append: custom rendering is not a string: 99");
}

TEST(ObjectPrinter, MalformedCustomTypesAreClearErrors) {
  Runtime rt;
  struct Case {
    Value custom_types;
    const char* error;
  };
  // The predicate must return false: a match would end the search at the first entry, before the
  // search could notice that the list leads back to itself.
  Value circular = list({cons(predicate([](const Value&) { return false; }), make_string("x"))});
  set_cdr(circular, circular);
  const Case cases[] = {
      {list({integer(1)}), "format:custom-types: element is not a pair: 1"},
      {list({cons(integer(2), make_string("x"))}), "format:custom-types: predicate is not a procedure: 2"},
      {integer(3), "format:custom-types: not a proper list"},
      {circular, "format:custom-types: circular list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Setting the binding checks nothing; the error appears in the next rendering. That allows one
    // Runtime to serve all rows, each replacing the broken list before it.
    rt.set("format:custom-types", c.custom_types);
    EXPECT_EQ(call_error(rt, "obj->string", {integer(1)}), c.error);
  }
  break_cycles(circular);
}

// A renderer that renders its own value again `levels` times: 1 + levels
// renderings are active at the deepest point.
TEST(ObjectPrinter, RenderingsNestUpToTheLimitAndNoFurther) {
  Runtime rt;
  Runtime& runtime = rt;
  int left = 0;
  rt.set("format:custom-types",
         list({cons(
             procedure("number?", [](std::span<const Value> a) { return Value::boolean(a[0].is_number()); }),
             procedure("deeper", [&runtime, &left](std::span<const Value> a) {
               // Testing for zero before counting down makes exactly left nested calls, after
               // which the innermost renderer returns x.
               if (left == 0) return make_string("x");
               --left;
               return runtime.call("obj->string", {a[0]});
             }))}));
  // The message gives the limit as 200. Starting with 199, the outer rendering and 199 nested ones
  // make 200 and pass; starting with 200 asks for a 201st, which is refused.
  left = limits::k_max_render_depth - 1;
  EXPECT_EQ(string_utf8(rt.call("obj->string", {integer(1)})), "x");
  left = limits::k_max_render_depth;
  EXPECT_EQ(call_error(rt, "obj->string", {integer(1)}),
            "obj->string: custom types nest renderings more than 200 levels deep");
}

TEST(ObjectPrinter, ARendererThatRecursesWithoutEndIsStopped) {
  Runtime rt;
  // Using obj->string itself as the predicate re-enters the printer on
  // every step; so does a renderer that renders its own value again.
  rt.set("format:custom-types", list({cons(rt.get("obj->string"), make_string("x"))}));
  EXPECT_EQ(call_error(rt, "obj->string", {integer(1)}),
            "obj->string: custom types nest renderings more than 200 levels deep");
  Runtime& runtime = rt;
  rt.set("format:custom-types",
         list({cons(
             procedure("number?", [](std::span<const Value> a) { return Value::boolean(a[0].is_number()); }),
             procedure("deeper", [&runtime](std::span<const Value> a) {
               return runtime.call("obj->string", {a[0]});
             }))}));
  // Calling through format with ~a gives the same error text, so the limit is not turned into a
  // formatter diagnostic on the way.
  EXPECT_EQ(call_error(rt, "format", {Value::boolean(false), make_string("~a"), integer(1)}),
            "obj->string: custom types nest renderings more than 200 levels deep");
  // Renderers that nest a bounded number of levels are fine.
  int budget = 3;
  rt.set("format:custom-types",
         list({cons(
             procedure("number?", [](std::span<const Value> a) { return Value::boolean(a[0].is_number()); }),
             procedure("wrap", [&runtime, &budget](std::span<const Value> a) {
               // The countdown happens after the comparison: calls see 3, 2 and 1 and wrap, then 0
               // ends the nesting. That leaves budget at -1, so it must be set again before
               // another rendering, which would otherwise run into the depth limit.
               if (budget-- == 0) return make_string("end");
               Value inner = runtime.call("obj->string", {a[0]});
               return make_string("<" + string_utf8(inner) + ">");
             }))}));
  EXPECT_EQ(render(rt, integer(1)), "<<<end>>>");
}

TEST(ObjectPrinter, CircularDataIsWrittenWithDatumLabels) {
  Runtime rt;
  Value ring = list({integer(1)});
  set_cdr(ring, ring);
  Value self_car = list({symbol("a")});
  set_car(self_car, self_car);
  Value vec = vector(std::vector<Value>{integer(1), Value::null()});
  // A vector cannot contain itself while it is being built, so it starts with an empty list in the
  // slot, which is then overwritten with the vector.
  detail::as<detail::Vector>(vec)->items[1] = vec;
  // (1 . P) where P = (2 P): the list is broken at the node that closes
  // the cycle.
  Value inner = datum("(1 2 3)");
  set_car(cdr(cdr(inner)), cdr(inner));
  Value ring2 = list({integer(2)});
  set_cdr(ring2, ring2);
  Value long_ring = datum("(1 2 3)");
  // The tail of the last pair now leads back to the first. The text cannot end in a plain closing
  // parenthesis, so the reference follows a dot.
  set_cdr(cdr(cdr(long_ring)), long_ring);
  // A cycle through 41 nested lists, and a cycle below 40 levels of
  // nesting: nodes deep in the path are found too.
  Value deep_ring = list({Value::null()});
  Value innermost = deep_ring;
  // Together with deep_ring itself the 40 new lists make 41, each holding the next as its first
  // element. The innermost then points back to deep_ring, giving 41 opening parentheses before the
  // reference.
  for (int i = 0; i < 40; ++i) {
    Value next = list({Value::null()});
    set_car(innermost, next);
    innermost = next;
  }
  set_car(innermost, deep_ring);
  const std::string deep_text = "#0=" + std::string(41, '(') + "#0#" + std::string(41, ')');
  Value buried = ring;
  for (int i = 0; i < 40; ++i) buried = list({buried});

  struct Case {
    Value value;
    std::string expected;
  };
  // Labels are numbered in the order in which their text starts, so two separate rings get 0 and
  // 1. When the same ring occurs twice, the second is only a reference to the first.
  const Case cases[] = {
      {ring, "#0=(1 . #0#)"},
      {self_car, "#0=(#0#)"},
      {vec, "#0=#(1 #0#)"},
      {inner, "(1 . #0=(2 #0#))"},
      {list({ring, ring2}), "(#0=(1 . #0#) #1=(2 . #1#))"},
      {long_ring, "#0=(1 . (2 . (3 . #0#)))"},
      {list({ring, ring}), "(#0=(1 . #0#) #0#)"},
      {deep_ring, deep_text},
      {list({integer(0), deep_ring}), "(0 " + deep_text + ")"},
      {buried, std::string(40, '(') + "#0=(1 . #0#)" + std::string(40, ')')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(render(rt, c.value, "slashify"), c.expected);
  }
  // Reading the text back must rebuild the cycle and not just an equal-looking prefix, and equal
  // has to finish on two cyclic lists.
  Value read_back = datum(render(rt, long_ring));
  EXPECT_TRUE(equal(read_back, long_ring));
  // Sharing without a cycle is rendered in full.
  Value shared = datum("(1 2)");
  EXPECT_EQ(render(rt, list({shared, shared, vector(std::vector<Value>{shared})})), "((1 2) (1 2) #((1 2)))");

  // shared contains no cycle and needs no entry. buried and the lists in the table hold cycles
  // only through values named here, so they need none of their own.
  for (const Value& v : {ring, self_car, vec, inner, ring2, long_ring, deep_ring, read_back}) break_cycles(v);
}

// `~s` labels the nodes `write` labels, numbered alike: a cycle met again,
// also inside a shared part, is a reference to its first text. The two
// differ only where `~s` writes a dotted tail as nested pairs. With a
// custom type that never holds, program code runs in the walk, which then
// finds the labels before it starts instead of on the first cycle: the
// text is the same.
TEST(ObjectPrinter, CyclesAreLabelledAsWriteLabelsThem) {
  Runtime rt;
  Runtime with_custom;
  with_custom.set("format:custom-types",
                  list({cons(predicate([](const Value&) { return false; }), make_string("never"))}));
  struct Case {
    const char* source;
    const char* written;
    const char* tilde_s;  // nullptr: as written
  };
  // Labels in the source are not kept. In the row with (x), that list is shared but not cyclic, so
  // it is written twice without a label and the ring y takes number 0 although the source calls it
  // 1.
  const Case cases[] = {
      {"(#0=(1 . #0#) . #0#)", "(#0=(1 . #0#) . #0#)", nullptr},
      {"(#0=(1 . #0#) #0# #0#)", "(#0=(1 . #0#) #0# #0#)", nullptr},
      {"#(#0=(a . #0#) #0# (#0#))", "#(#0=(a . #0#) #0# (#0#))", nullptr},
      {"(#0=#(1 #0#) #0#)", "(#0=#(1 #0#) #0#)", nullptr},
      {"(1 . #0=(2 #0#))", "(1 . #0=(2 #0#))", nullptr},
      {"(#1=(#0=(1 . #0#) w) #1# (#1#))", "((#0=(1 . #0#) w) (#0# w) ((#0# w)))", nullptr},
      {"(#0=(x) #0# #1=(y . #1#))", "((x) (x) #0=(y . #0#))", nullptr},
      {"#0=(1 2 . #0#)", "#0=(1 2 . #0#)", "#0=(1 . (2 . #0#))"},
      {"#0=(#1=(b . #1#) a . #0#)", "#0=(#1=(b . #1#) a . #0#)", "#0=(#1=(b . #1#) . (a . #0#))"},
      {"(#0=(#1=(q . #0#) . #1#) #1#)", "(#0=((q . #0#) q . #0#) (q . #0#))",
       "(#0=((q . #0#) . (q . #0#)) (q . #0#))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Value v = datum(c.source);
    std::string written = write_string(v);
    std::string tilde_s = call_text(rt, "format", {Value::boolean(false), make_string("~s"), v});
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(tilde_s, c.tilde_s ? c.tilde_s : c.written);
    EXPECT_EQ(call_text(with_custom, "format", {Value::boolean(false), make_string("~s"), v}), tilde_s);
    EXPECT_EQ(pretty_string(v), written + "\n");
    // Both forms must read back to the same structure, even where label numbers or dotted tails
    // differ from the source. Each copy is a cyclic value of its own and is broken inside the
    // loop, while v has to stay intact until both have been compared.
    for (const std::string& text : {written, tilde_s}) {
      Value back = datum(text);
      EXPECT_TRUE(equal(back, v)) << text;
      break_cycles(back);
    }
    break_cycles(v);
  }
}

TEST(ObjectPrinter, DeepAndLongDataUseNoCxxRecursion) {
  Runtime rt;
  constexpr std::size_t k_depth = 1'000'000;
  Value nested = Value::null();
  for (std::size_t i = 0; i < k_depth; ++i) nested = list({nested});
  std::string text = render(rt, nested);
  // The innermost empty list adds one more pair of parentheses to the 1,000,000 around it, which
  // makes 2,000,002 characters. Position k_depth - 1 is the last but one opening parenthesis, so
  // the four characters from there are the middle of the text.
  ASSERT_EQ(text.size(), 2 * k_depth + 2);
  EXPECT_EQ(text.substr(0, 3), "(((");
  EXPECT_EQ(text.substr(k_depth - 1, 4), "(())");

  // A long improper list nests one dotted pair per element; each pair is
  // measured once, so this is linear.
  constexpr std::size_t k_length = 300'000;
  Value chain = integer(0);
  for (std::size_t i = 0; i < k_length; ++i) chain = cons(integer(1), chain);
  text = render(rt, chain);
  // Each element adds "(1 . " and a closing parenthesis, six characters, and the final 0 adds one:
  // 1,800,001 in all. The opening parts take five characters each, so the last pair starts at 5 *
  // (k_length - 1).
  EXPECT_EQ(text.size(), 6 * k_length + 1);
  EXPECT_EQ(text.substr(0, 12), "(1 . (1 . (1");
  EXPECT_EQ(text.substr(5 * (k_length - 1), 8), "(1 . 0))");
}

TEST(ObjectPrinter, APredicateThatChangesTheListCannotMakeTheWalkEndless) {
  Runtime rt;
  Value data = datum("(1 2 3)");
  Value last = cdr(cdr(data));
  rt.set("format:custom-types", list({cons(procedure("mutate",
                                                     [data, last](std::span<const Value> a) {
                                                       // The change is made while the walk is at the first
                                                       // element, after the list has been entered as a
                                                       // finite one. is_fixnum is asked first because the
                                                       // predicate is also given the list itself, which has
                                                       // no fixnum value.
                                                       if (a[0].is_fixnum() && a[0].fixnum_value() == 1)
                                                         set_cdr(last, data);
                                                       return Value::boolean(false);
                                                     }),
                                           make_string("never"))}));
  EXPECT_EQ(render(rt, data), "(1 2 3)");
  // The rendering shows the list as it was, but data is by now a real ring and has to be broken.
  break_cycles(data);
}

}  // namespace
}  // namespace tildefmt::testing
