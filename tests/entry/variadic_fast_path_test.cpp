// The variadic calls take shortcuts (plain text copied straight out, plans
// written from C++ arguments); each call here is made through them, through
// the reference interpreter and with an output hook rebound, and must give
// the same text, the same error and leave the same state behind.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tildefmt/tildefmt.hpp"

namespace tildefmt::testing {
namespace {

struct Outcome {
  std::string text;
  std::string error;
  std::string buffer;  // format:output-buffer, in read syntax
  std::string args;    // format:args, in read syntax
};

using Call = std::function<std::string(Runtime&)>;

Outcome outcome(Runtime& rt, const Call& call) {
  Outcome o;
  try {
    o.text = call(rt);
  } catch (const Error& e) {
    o.error = e.what();
  }
  o.buffer = write_string(rt.get("format:output-buffer"));
  o.args = write_string(rt.get("format:args"));
  return o;
}

// The call made three times on a planned runtime (the later calls take the
// shortcuts), on the reference interpreter, and with `format:out-str`
// wrapped by a program procedure, which every shortcut must notice.
void expect_same_everywhere(const Call& call) {
  Runtime reference(InterpreterMode::reference);
  Outcome expected = outcome(reference, call);
  Runtime planned(InterpreterMode::planned);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("planned call " + std::to_string(i));
    Outcome o = outcome(planned, call);
    EXPECT_EQ(o.text, expected.text);
    EXPECT_EQ(o.error, expected.error);
    EXPECT_EQ(o.buffer, expected.buffer);
    EXPECT_EQ(o.args, expected.args);
  }
  Runtime hooked(InterpreterMode::planned);
  Value builtin = hooked.get("format:out-str");
  int pieces = 0;
  hooked.set("format:out-str", procedure("counting-out-str", [&](std::span<const Value> a) {
               ++pieces;
               return hooked.apply(builtin, a);
             }));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("hooked call " + std::to_string(i));
    Outcome o = outcome(hooked, call);
    EXPECT_EQ(o.text, expected.text);
    EXPECT_EQ(o.error, expected.error);
    EXPECT_EQ(o.buffer, expected.buffer);
    EXPECT_EQ(o.args, expected.args);
  }
  // Every call with output went through the hook.
  if (!expected.text.empty()) {
    EXPECT_GE(pieces, 2);
  }
}

struct FastPathCase {
  const char* what;
  Call call;
};

TEST(VariadicFastPath, SameTextErrorAndStateAsTheEngine) {
  const std::string large(100000, 'x');
  const std::string large_with_directive = large + "~a";
  const FastPathCase cases[] = {
      {"plain run-time text", [](Runtime& rt) { return rt.format(runtime(std::string("plain text\n"))); }},
      {"plain literal", [](Runtime& rt) { return rt.format("plain literal"); }},
      {"large plain text", [&](Runtime& rt) { return rt.format(runtime(large)); }},
      {"large text with a directive",
       [&](Runtime& rt) { return rt.format(runtime(large_with_directive), 1); }},
      {"non-ASCII plain text", [](Runtime& rt) { return rt.format(runtime(std::string("héllo ☃"))); }},
      {"empty text", [](Runtime& rt) { return rt.format(runtime(std::string())); }},
      {"plain text, an argument too many",
       [](Runtime& rt) { return rt.format(runtime(std::string("x")), 1); }},
      {"short template", [](Runtime& rt) { return rt.format(runtime(std::string("~a items~%")), 42); }},
      {"padded row",
       [](Runtime& rt) {
         return rt.format(runtime(std::string("~10a|~8d|~5,'0x~%")), "name", 1234567, 255);
       }},
      {"non-ASCII argument", [](Runtime& rt) { return rt.format(runtime(std::string("[~a]")), "é☃"); }},
      {"missing argument", [](Runtime& rt) { return rt.format(runtime(std::string("~a ~a")), 1); }},
      {"padded non-ASCII",
       [](Runtime& rt) { return rt.format(runtime(std::string("~5a|~5@a|")), "é", "☃x"); }},
      {"wide character", [](Runtime& rt) { return rt.format(runtime(std::string("~c~c")), U'☃', U'é'); }},
      {"non-ASCII literal text", [](Runtime& rt) { return rt.format(runtime(std::string("→ ~a ←")), 1); }},
      {"Latin-1 text after values",
       [](Runtime& rt) { return rt.format(runtime(std::string("~a é ~d°~%")), "x", 21); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same_everywhere(c.call);
  }
}

TEST(VariadicFastPath, RangesGiveTheSameTextErrorAndStateAsLists) {
  const std::string join = "~{~a~^, ~}";
  std::vector<int> many(1000);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int>(i) - 500;
  const FastPathCase cases[] = {
      {"empty", [&](Runtime& rt) { return rt.format(runtime(join), std::vector<int>{}); }},
      {"one", [&](Runtime& rt) { return rt.format(runtime(join), std::vector<int>{7}); }},
      {"many", [&](Runtime& rt) { return rt.format(runtime(join), many); }},
      {"array and span",
       [](Runtime& rt) {
         std::array<long, 3> a{1, -2, 3};
         std::span<const long> s(a);
         return rt.format(runtime(std::string("~{~a~}|~{~d~^-~}")), a, s);
       }},
      {"nested",
       [](Runtime& rt) {
         return rt.format(runtime(std::string("~{(~{~a~^ ~})~}")),
                          std::vector<std::vector<int>>{{}, {1}, {2, 3}});
       }},
      {"elements beyond fixnums",
       [](Runtime& rt) {
         return rt.format(runtime(std::string("~{~:d~^ ~}")), std::vector<std::uint64_t>{UINT64_MAX, 0, 5});
       }},
      {"range printed whole",
       [](Runtime& rt) {
         return rt.format(runtime(std::string("~a")), std::vector<int>{1, 2});
       }},
      {"range among other arguments",
       [](Runtime& rt) {
         return rt.format(runtime(std::string("~a: ~{~a~^·~} (~d)")), "é", std::vector<short>{-1, 2}, 2);
       }},
      {"pass limit",
       [](Runtime& rt) {
         return rt.format(runtime(std::string("~2{~a~}")), std::vector{1, 2, 3});
       }},
      {"plural of an element",
       [](Runtime& rt) {
         return rt.format(runtime(std::string("~{~a item~:p~^, ~}")), std::vector{1, 2});
       }},
      {"elements as sublists",
       [](Runtime& rt) { return rt.format(runtime(std::string("~:{~a~}")), std::vector{1}); }},
      {"join over the call's own arguments, a range last",
       [](Runtime& rt) {
         return rt.format(runtime(std::string("~@{~a~^, ~}")), 1, std::vector{2, 3});
       }},
      {"range, then a missing argument",
       [](Runtime& rt) { return rt.format(runtime(std::string("~{~a~} ~a")), std::vector{1}); }},
      {"element not a number",
       [](Runtime& rt) { return rt.format(runtime(std::string("~{~x~}")), std::vector{255}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same_everywhere(c.call);
  }
}

// The output buffer of a call written for the caller is made only when
// read; what a program then does with it is what it would do with any
// call's buffer.
TEST(VariadicFastPath, ALazyBufferBehavesAsAnyOther) {
  Runtime rt(InterpreterMode::planned);
  const std::string text = "plain";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rt.format(runtime(text)), "plain");
  Value buffer = rt.get("format:output-buffer");
  EXPECT_EQ(write_string(buffer), "\"plain\"");
  // Changing the string read does not change the next call's output.
  rt.call("string-set!", {buffer, integer(0), Value::character('P')});
  EXPECT_EQ(rt.format(runtime(text)), "plain");
  // An append outside any call extends the last call's output.
  EXPECT_EQ(rt.format(runtime(text)), "plain");
  rt.call("format:out-str", {make_string("!")});
  EXPECT_EQ(write_string(rt.get("format:output-buffer")), "\"plain!\"");
  // A different text of the same length in the same string.
  std::string changing = "aaaaa";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(rt.format(runtime(changing)), "aaaaa");
  changing[4] = 'b';
  EXPECT_EQ(rt.format(runtime(changing)), "aaaab");
  EXPECT_EQ(write_string(rt.get("format:output-buffer")), "\"aaaab\"");
  // A call with no output after one whose buffer nobody read.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rt.format(runtime(std::string("~a")), 12), "12");
  EXPECT_EQ(rt.format(runtime(std::string("~a")), ""), "");
  EXPECT_EQ(write_string(rt.get("format:output-buffer")), "\"\"");
}

// formatted_size, print and format_to an iterator hand on the output
// without a string of their own; they give what format gives.
TEST(VariadicFastPath, HandedOnOutputsAreTheSameAsFormat) {
  const std::string large(5000, 'y');
  const std::vector<std::pair<const char*, std::function<std::string(Runtime&, std::string_view)>>> entries =
      {
          {"formatted_size",
           [](Runtime& rt, std::string_view c) {
             return std::to_string(rt.formatted_size(runtime(c), "é", 42)) + " " +
                    std::to_string(rt.formatted_size(runtime(c), "é", 42));
           }},
          {"print to a stream",
           [](Runtime& rt, std::string_view c) {
             std::ostringstream s;
             rt.print(s, runtime(c), "é", 42);
             rt.print(s, runtime(c), "é", 42);
             return s.str();
           }},
          {"format_to a vector",
           [](Runtime& rt, std::string_view c) {
             std::vector<char> v;
             rt.format_to(std::back_inserter(v), runtime(c), "é", 42);
             rt.format_to(std::back_inserter(v), runtime(c), "é", 42);
             return std::string(v.begin(), v.end());
           }},
      };
  const std::string controls[] = {"~a items: ~d~%", "~a", "~a ~a ~a", large + "~a~d", "plain", "~a~*"};
  for (const auto& [what, entry] : entries) {
    for (const std::string& control : controls) {
      SCOPED_TRACE(std::string(what) + " on " + control.substr(0, 20));
      expect_same_everywhere([&](Runtime& rt) { return entry(rt, control); });
      Runtime rt(InterpreterMode::planned);
      for (int i = 0; i < 3; ++i) {
        std::string expected;
        try {
          std::string once = rt.format(runtime(control), "é", 42);
          expected = what == std::string("formatted_size")
                         ? std::to_string(once.size()) + " " + std::to_string(once.size())
                         : once + once;
        } catch (const Error&) {
          EXPECT_THROW(entry(rt, control), Error);
          continue;
        }
        EXPECT_EQ(entry(rt, control), expected);
      }
    }
  }
}

// An output iterator that makes calls of its own on the same runtime while
// it is handed each character.
struct ReentrantSink {
  using difference_type = std::ptrdiff_t;
  Runtime* rt;
  std::string* out;
  std::vector<std::string>* nested;
  ReentrantSink& operator*() { return *this; }
  ReentrantSink& operator++() { return *this; }
  ReentrantSink operator++(int) { return *this; }
  ReentrantSink& operator=(char c) {
    nested->push_back(rt->format(runtime(std::string("~a~a")), 7, 8));
    nested->push_back(rt->format("<~a>", 9));
    out->push_back(c);
    return *this;
  }
};

TEST(VariadicFastPath, CallsMadeWhileAnOutputIsHandedOnLeaveItWhole) {
  Runtime rt(InterpreterMode::planned);
  const std::string control = "~a and ~a, once more";
  for (int round = 0; round < 3; ++round) {
    // Seen twice in a row, the text has its plan for the call below.
    EXPECT_EQ(rt.formatted_size(runtime(control), "first", 12345), 26U);
    EXPECT_EQ(rt.formatted_size(runtime(control), "first", 12345), 26U);
    std::string out;
    std::vector<std::string> nested;
    rt.format_to(ReentrantSink{&rt, &out, &nested}, runtime(control), "first", 12345);
    EXPECT_EQ(out, "first and 12345, once more");
    ASSERT_EQ(nested.size(), 2 * out.size());
    for (std::size_t i = 0; i < nested.size(); i += 2) {
      EXPECT_EQ(nested[i], "78");
      EXPECT_EQ(nested[i + 1], "<9>");
    }
  }
}

// Calls in turn on one runtime: what each leaves behind is what the
// reference interpreter leaves, whatever the call before took.
// A program that rebinds `format` sees every variadic call; bound back,
// the calls are its own again.
TEST(VariadicFastPath, ARebindingOfFormatSeesEveryCall) {
  Runtime rt(InterpreterMode::planned);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(rt.format(runtime(std::string("~a items~%")), i), std::to_string(i) + " items\n");
  Value builtin = rt.get("format");
  int calls = 0;
  rt.set("format", procedure("counting-format", [&](std::span<const Value> a) {
           ++calls;
           return rt.apply(builtin, a);
         }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rt.format(runtime(std::string("~a items~%")), i), std::to_string(i) + " items\n");
    EXPECT_EQ(rt.format("plain"), "plain");
  }
  EXPECT_EQ(calls, 6);
  rt.set("format", builtin);
  EXPECT_EQ(rt.format(runtime(std::string("~a items~%")), 7), "7 items\n");
  EXPECT_EQ(calls, 6);
}

TEST(VariadicFastPath, CallsInTurnLeaveTheSameState) {
  const std::vector<Call> calls = {
      [](Runtime& rt) { return rt.format(runtime(std::string("~a")), 12); },
      [](Runtime& rt) { return rt.format(runtime(std::string("~a")), 12); },
      [](Runtime& rt) { return rt.format(runtime(std::string("~a")), ""); },  // no output
      [](Runtime& rt) { return rt.format(runtime(std::string("~a")), ""); },
      [](Runtime& rt) { return rt.format(runtime(std::string("<~a>")), 1); },
      [](Runtime& rt) { return rt.format(runtime(std::string("<~a>")), 2); },
      [](Runtime& rt) { return rt.format(runtime(std::string("<~a>")), 1, 2); },  // fails
      [](Runtime& rt) { return rt.format(runtime(std::string("plain"))); },
      [](Runtime& rt) { return rt.format(runtime(std::string("plain"))); },
      [](Runtime& rt) {
        return rt.format(runtime(std::string("~{~a~}")), std::vector{1, 2});
      },
      [](Runtime& rt) { return rt.format(runtime(std::string("~{~a~}")), std::vector{3}); },
      [](Runtime& rt) { return rt.format(runtime(std::string("~{~a~}")), std::vector{3}, 4); },  // fails
      [](Runtime& rt) { return rt.format(runtime(std::string("~{~a~}")), std::vector<int>{}); },
  };
  Runtime reference(InterpreterMode::reference);
  Runtime planned(InterpreterMode::planned);
  // In the second round every text has its plan.
  for (std::size_t i = 0; i < 2 * calls.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    Outcome expected = outcome(reference, calls[i % calls.size()]);
    Outcome o = outcome(planned, calls[i % calls.size()]);
    EXPECT_EQ(o.text, expected.text);
    EXPECT_EQ(o.error, expected.error);
    EXPECT_EQ(o.buffer, expected.buffer);
    EXPECT_EQ(o.args, expected.args);
  }
}

}  // namespace
}  // namespace tildefmt::testing
