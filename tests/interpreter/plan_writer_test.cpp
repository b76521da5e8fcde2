// Calls written straight from a plan of the control string must be
// indistinguishable from the interpreter's: the same text, the same errors
// and diagnostics, and the same module state afterwards.

#include <gtest/gtest.h>

#include "core/module.hpp"
#include "runtime/limits.hpp"
#include "support/test_support.hpp"
#include "tildefmt/tildefmt.hpp"

namespace tildefmt {
namespace {

using testing::read_all;

// A Runtime that interprets every text (the reference), or one that plans
// and compiles every text the first time it sees it.
Runtime runtime(bool planned) {
  return Runtime(planned ? InterpreterMode::eager : InterpreterMode::reference);
}

// Everything a call can be seen to do, as text.
struct Seen {
  std::string result;
  std::string diagnostic;
  std::string error;
  std::string args;    // format:args after the call
  std::string buffer;  // format:output-buffer after the call
  bool result_is_buffer = false;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "result " << s.result << " | diagnostic " << s.diagnostic << " | error " << s.error
            << " | args " << s.args << " | buffer " << s.buffer
            << (s.result_is_buffer ? " (the result)" : "");
}

Seen call(Runtime& rt, const Value& control, const std::vector<Value>& args) {
  Value err = open_output_string();
  rt.set_current_error_port(err);
  std::vector<Value> all{Value::boolean(false), control};
  all.insert(all.end(), args.begin(), args.end());
  Seen s;
  Value result;
  try {
    result = rt.call("format", all);
    s.result = write_string(result);
  } catch (const Error& e) {
    s.error = e.what();
  }
  s.diagnostic = get_output_string(err);
  s.args = write_string(rt.get("format:args"));
  Value buffer = rt.get("format:output-buffer");
  s.buffer = write_string(buffer);
  s.result_is_buffer = eq(result, buffer);
  return s;
}

struct Case {
  const char* control;
  const char* args;
};

// Texts a plan writes, and texts or arguments it leaves to the interpreter
// part way through (another argument type, a missing or superfluous
// argument, an error in a clause).
const Case k_cases[] = {
    {"~a items~%", "42"},
    {"~10a|~8d|~5,'0x~%", "\"name\" 1234567 255"},
    {"~5@a|~-3a|~,,2,'*a|~3,1,0,'-@s", "\"ab\" \"abcdef\" 7 -12"},
    {"~@d ~@x ~8,'0b ~o ~-2d", "5 255 5 8 12345"},
    {"~3%~2~~2_|~0%|", ""},
    {"", ""},
    {"abc~", ""},
    {"~{~a~^, ~}", "(1 2 3)"},
    // Joins: the pass limit falling before, on and after the last element,
    // items that are not fixnums, the rest form, and lists that break off.
    {"~2{~a~^, ~}|~3{~d~^, ~}|~4{~s~^; ~}|~0{~a~^,~}", "(1 2 3) (1 2 3) (1 2 3) (1)"},
    {"~{~s~^, ~}|~{~x~^-~}|~{~a~^ ~}", "(\"a\" b #\\c 1/2) (255 4096) ()"},
    {"~{~d~^, ~}", "(1 x 3)"},
    {"~@{~a~^, ~}", "1 \"two\" 3"},
    {"~{~a~^, ~}", "(1 2 . 3)"},
    {"~3{~a~^, ~}", "(1 2 3 . 4)"},
    {"~2{~a~}", "(1 2 3)"},
    {"~{x~}", "(1)"},
    {"~{~a~:}", "(1 2)"},
    {"~@{~a;~}", "1 2 3"},
    {"~{~{~a~}|~}", "((1 2) (3) ())"},
    {"~:[no~;yes~] ~:[no~;yes~]", "#f 0"},
    {"~[zero~;one~:;many~]/~[zero~;one~:;many~]", "1 5"},
    {"~[a~;b~]|~1[a~;b~]|~1:[a~;b~]", "7"},
    {"~{~[x~;y~]~^-~}", "(0 1 0)"},
    {"~{~:[~a~;~a!~]~^ ~}", "(#f 1 #t 2)"},
    {"~[~a~^~a~;~]", "0 1"},
    {"~:[a~]", "#t"},
    {"~:[a~:;b~]", "#t"},
    {"~[a~;b~]", "-1"},
    // Selectors that are no fixnum: an inexact integer names its clause,
    // a bignum the default, a fraction or a negative inexact is refused.
    {"~[a~;b~;c~]|~[a~;b~:;d~]|~[a~;b~:;d~]", "2.0 1.0 12345678901234567890"},
    {"~[a~;b~]", "1/2"},
    {"~[a~;b~]", "-1.0"},
    {"~[a~;b~]|~:[n~;y~]", "5.0 2.0"},
    {"~a item~:p, ~a pon~:@p, ~@p ~p", "1 2 1 5"},
    {"~:p", ""},
    {"~{~a~:p~^ ~}|~{~:p~}", "(1 2) (1)"},
    {"~{~a~:p~}", "(1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17)"},
    {"~d~:p", "x"},
    {"~c~@c~65c~66@c~c", "#\\a #\\space #\\x3bb"},
    {"~c", "1"},
    {"~@[x=~a~]~@[y~]~1@[~a~]", "5 #f"},
    {"~:{~a=~a~^, ~}|~2:{~a~}|~:@{~a~a~}", "((a 1) (b 2)) ((1) (2) (3)) (1 2) (3 4)"},
    {"~:{~a~}", "((1) 2)"},
    {"~:{~a~}", "((1 . 2))"},
    {"~a", "1.5"},
    {"~a ~s ~a ~s ~:a ~s", "sym #\\x #\\x \"q\\\"\" () 2/3"},
    {"~10a|~-5s|~3,,,'.@a", "(1 2) \"abcdefgh\" #(1)"},
    {"~:d ~:d ~,,'.,2:d ~:@x", "1234567 -12345678901234567890 123456 65535"},
    {"~5d|~x|~@b|~,'0:d", "1/3 2.5 12345678901234567890 1e21"},
    {"~d", "x"},
    {"~,,,0:d", "1234"},
    {"~:d", "12.0"},
    {"~a|~a", "(1 2) #\\x"},
    {"~s", "\"str\""},
    {"~d", "12345678901234567890"},
    {"~a ~a", "1"},
    {"~a", "1 2"},
    {"~{~a~}", "5"},
    {"~{~a~}", "(1 2 . 3)"},
    {"~1{~a~}", "(1 2 . 3)"},
    {"~{~a~a~}", "(1 2 . 3)"},
    {"~{~a~a~}", "(1 2 3)"},
    {"~a\u2192~a", "\"\u03bb\" 1"},
    {"~5,,,'\u03bba|~3,'\u03bbd", "\"x\" 7"},
    {"x~4,'\u03bbd~a", "7 \"\u03bb\""},
    {"~-3a|~3@a", "\"\u03bb\u03bb\u03bb\u03bb\" \"\u03bb\u03bb\u03bb\u03bb\""},
};

TEST(PlanWriter, MatchesTheInterpreterInResultErrorsAndState) {
  Runtime reference = runtime(false);
  Runtime planned = runtime(true);
  for (const Case& c : k_cases) {
    SCOPED_TRACE(std::string("control: ") + c.control + "  args: " + c.args);
    std::vector<Value> args = read_all(c.args);
    Value control = make_string(c.control);
    Seen expected = call(reference, control, args);
    // The second call reuses the first one's buffer once nothing holds it.
    EXPECT_EQ(call(planned, control, args), expected);
    EXPECT_EQ(call(planned, control, args), expected);
  }
}

// Loops without a count over lists longer than the default limit of 100
// passes, which counts only the passes that take no argument.
TEST(PlanWriter, DefaultPassLimitMatchesTheInterpreter) {
  Runtime reference = runtime(false);
  Runtime planned = runtime(true);
  auto numbers = [](std::int64_t n) {
    std::vector<Value> items;
    for (std::int64_t i = 0; i < n; ++i) items.push_back(integer(i));
    return items;
  };
  std::vector<Value> n150 = numbers(150);
  std::vector<Value> n100k = numbers(100'000);
  std::vector<Value> sublists;
  for (const Value& v : n150) sublists.push_back(list({v}));
  struct Row {
    const char* control;
    std::vector<Value> args;
  };
  std::vector<Value> mixed{list(n150), list(n150), list(sublists), integer(1), integer(2)};
  mixed.insert(mixed.end(), sublists.begin(), sublists.end());
  const std::vector<Row> rows{
      {"~{~a~^,~}", {list(n150)}},
      {"~{~a~}", {list(n150)}},
      {"~{~a~a ~}", {list(n150)}},
      {"~@{~a~^,~}", n150},
      {"~{~a~^,~}", {list(n100k)}},
      {"~{~d~}", {list(n100k)}},
      {"~@{~a~}", n100k},
      // Bodies that take nothing end after 100 passes.
      {"~{x~}", {list(n150)}},
      {"~@{-~}~a", {integer(1)}},
      {"~{~[~;~]~}", {list(n150)}},
      // Kinds, counts and ~:} side by side.
      {"~{~a~}|~120{~a~}|~:{~a~}|~{~a~:}~@{~a~}|~:@{~a~}", mixed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("control: ") + row.control);
    Value control = make_string(row.control);
    Seen expected = call(reference, control, row.args);
    EXPECT_EQ(call(planned, control, row.args), expected);
    EXPECT_EQ(call(planned, control, row.args), expected);
  }
}

TEST(PlanWriter, ResultsKeptByTheCallerAreNeverReused) {
  Runtime rt = runtime(true);
  Value control = make_string("~a");
  Value first = rt.call("format", {Value::boolean(false), control, integer(1)});
  Value second = rt.call("format", {Value::boolean(false), control, integer(2)});
  EXPECT_EQ(string_utf8(first), "1");
  EXPECT_EQ(string_utf8(second), "2");
  EXPECT_FALSE(eq(first, second));
}

// A control string changed in place is planned afresh.
TEST(PlanWriter, ControlStringChangedInPlace) {
  Runtime rt = runtime(true);
  Value control = make_string("a~a");
  EXPECT_EQ(string_utf8(rt.call("format", {Value::boolean(false), control, integer(1)})), "a1");
  rt.call("string-set!", {control, integer(0), Value::character(U'b')});
  EXPECT_EQ(string_utf8(rt.call("format", {Value::boolean(false), control, integer(1)})), "b1");
  rt.call("string-set!", {control, integer(1), Value::character(U'x')});
  EXPECT_EQ(string_utf8(rt.call("format", {Value::boolean(false), control})), "bxa");
}

// Rebound hooks and a changed parameter character list send the call to
// the interpreter, which honours them.
TEST(PlanWriter, ReboundGlobalsAreHonoured) {
  Runtime rt = runtime(true);
  Value control = make_string("~a-~{~a~}");
  std::vector<Value> call_args{Value::boolean(false), control, integer(1), list({integer(2), integer(3)})};
  EXPECT_EQ(string_utf8(rt.call("format", call_args)), "1-23");

  Value pieces = make_string("");
  rt.set("format:out-str", procedure("count", [&](std::span<const Value> a) {
           pieces = rt.call("string-append", {pieces, a[0], make_string("|")});
           return Value::unspecified();
         }));
  rt.call("format", call_args);
  EXPECT_EQ(string_utf8(pieces), "1|-|2|3|");

  Runtime fresh = runtime(true);
  fresh.call("format", call_args);
  // `~` followed by `a` is no directive while collecting once `a` counts as a
  // parameter character; the interpreter decides what that means.
  fresh.set("format:parameter-characters",
            read("(#\\0 #\\1 #\\2 #\\3 #\\4 #\\5 #\\6 #\\7 #\\8 #\\9 #\\- #\\+ #\\v #\\# #\\' #\\a)"));
  Runtime reference = runtime(false);
  reference.set("format:parameter-characters", fresh.get("format:parameter-characters"));
  EXPECT_EQ(call(fresh, control, {integer(1), list({integer(2), integer(3)})}),
            call(reference, control, {integer(1), list({integer(2), integer(3)})}));
}

// A circular list is reported as the interpreter reports it, however many
// passes the limit allows.
TEST(PlanWriter, CircularListsAreReported) {
  Runtime reference = runtime(false);
  Runtime planned = runtime(true);
  Value ring = list({integer(1), integer(2), integer(3)});
  set_cdr(cdr(cdr(ring)), ring);
  for (const char* text : {"~{~a~}", "~2{~a~}", "~7{~a~}", "~1000000{~a~^,~}", "~{x~}", "~{~a~^,~}",
                           "~5{~a~^,~}", "~{~a~a~:p~}"}) {
    Value control = make_string(text);
    EXPECT_EQ(call(planned, control, {ring}), call(reference, control, {ring})) << text;
  }
  break_cycles(ring);
}

// A planned call made from inside another call (here from the program's
// `format:pp`) leaves the module globals (the destination, the buffer, the
// arguments) as an interpreted one does; the outer call then goes on with
// them.
TEST(PlanWriter, NestedInsideAnInterpretedCall) {
  std::string seen[2];
  for (bool planned : {false, true}) {
    Runtime rt = runtime(planned);
    Value inner = make_string("<~a>");
    Runtime* self = &rt;
    rt.set("format:pp", procedure("pp", [self, inner](std::span<const Value> a) {
             self->call("format", {Value::boolean(false), inner, a[0]});
             return Value::unspecified();
           }));
    Value port = open_output_string();
    Value control = make_string("a~yb~a");
    for (int i = 0; i < 2; ++i) {
      Value result = rt.call("format", {port, control, integer(i), integer(7)});
      seen[planned ? 1 : 0] += write_string(result) + "|" + get_output_string(port) + "|" +
                               write_string(rt.get("format:args")) + "|";
    }
  }
  EXPECT_EQ(seen[1], seen[0]);
}

// A plan counts its runs against the call's budget like the interpreter.
TEST(PlanWriter, RunBudgetIsTheInterpretersOwn) {
  Runtime reference = runtime(false);
  Runtime planned = runtime(true);
  detail::RuntimeAccess::module(reference).budget.run_limit = 4;
  detail::RuntimeAccess::module(planned).budget.run_limit = 4;
  Value control = make_string("~{~a~}");
  for (const char* data : {"(1 2 3)", "(1 2 3 4)"}) {
    std::vector<Value> args = read_all(data);
    EXPECT_EQ(call(planned, control, args), call(reference, control, args)) << data;
  }
}

// Planned calls are charged work and output as the interpreter charges
// them, so under any budget both end the same way.
TEST(PlanWriter, WorkAndOutputBudgetsAreTheInterpretersOwn) {
  Runtime reference = runtime(false);
  Runtime planned = runtime(true);
  const std::string big = "123456789012345678901234567890";
  const std::vector<Case> cases{
      {"~{~a~^, ~}", "(1 2 3 4 5 6 7 8 9 10)"},
      {"~{~a~}|~{~s~}", "(1 2 3) (\"ab\" x)"},
      {"x~a~{~d~}~:d", "\"abcdef\" (1 2) 12345"},
  };
  std::vector<Case> with_numbers = cases;
  const std::string numbers = "(" + big + " 1/3 2.5) " + big;
  with_numbers.push_back({"~{~a~^,~}~a", numbers.c_str()});
  for (const Case& c : with_numbers) {
    SCOPED_TRACE(c.control);
    Value control = make_string(c.control);
    std::vector<Value> args = read_all(c.args);
    for (std::uint64_t budget = 0; budget <= 6000; budget += 13) {
      detail::RuntimeAccess::module(reference).budget.work_limit = budget;
      detail::RuntimeAccess::module(planned).budget.work_limit = budget;
      EXPECT_EQ(call(planned, control, args), call(reference, control, args)) << "work budget " << budget;
    }
    detail::RuntimeAccess::module(reference).budget.work_limit = limits::k_max_work_per_call;
    detail::RuntimeAccess::module(planned).budget.work_limit = limits::k_max_work_per_call;
    for (std::uint64_t budget = 0; budget <= 60; ++budget) {
      detail::RuntimeAccess::module(reference).budget.output_limit = budget;
      detail::RuntimeAccess::module(planned).budget.output_limit = budget;
      EXPECT_EQ(call(planned, control, args), call(reference, control, args)) << "output budget " << budget;
    }
    detail::RuntimeAccess::module(reference).budget.output_limit = limits::k_max_output_per_call;
    detail::RuntimeAccess::module(planned).budget.output_limit = limits::k_max_output_per_call;
  }
}

}  // namespace
}  // namespace tildefmt
