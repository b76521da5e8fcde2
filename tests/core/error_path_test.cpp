#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

struct EntryErrorCase {
  const char* what;
  std::vector<Value> call;  // the whole argument list of format
  const char* diagnostic;
};

TEST(FormatEntry, CallErrorsAreDiagnosedThenSignalled) {
  const EntryErrorCase cases[] = {
      {"no arguments", {}, "FORMAT: not enough arguments, ARGS: ()\n"},
      {"destination only", {Value::boolean(false)}, "FORMAT: not enough arguments, ARGS: (#f)\n"},
      {"symbol destination",
       {symbol("x"), make_string("abc")},
       "FORMAT: illegal destination `x', ARGS: (x \"abc\")\n"},
      {"destination checked first",
       {integer(5), integer(6)},
       "FORMAT: illegal destination `5', ARGS: (5 6)\n"},
      {"control not a string",
       {Value::boolean(false), symbol("abc")},
       "FORMAT: illegal format string `abc', ARGS: (#f abc)\n"},
      {"superfluous",
       {Value::boolean(false), make_string("~a"), integer(1), integer(2)},
       "FORMAT: 1 superfluous argument, ARGS: (#f \"~a\" 1 2)\n"},
      {"superfluous plural",
       {Value::boolean(false), make_string(""), integer(1), integer(2), integer(3)},
       "FORMAT: 3 superfluous arguments, ARGS: (#f \"\" 1 2 3)\n"},
      {"illegal string",
       {Value::boolean(false), make_string("abc~5")},
       "FORMAT: illegal format string, ARGS: (#f \"abc~5\")\n"},
  };
  Runtime rt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Value err = open_output_string();
    rt.set_current_error_port(err);
    try {
      rt.call("format", c.call);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "format: error in argument parsing");
    }
    EXPECT_EQ(get_output_string(err), c.diagnostic);
  }
}

TEST(ErrorPath, DiagnosticArrivesInThreePieces) {
  Runtime rt;
  std::vector<std::string> pieces;
  rt.set_current_error_port(open_output_callback([&](std::string_view s) { pieces.emplace_back(s); }));
  EXPECT_THROW(rt.call("format", {Value::boolean(false), make_string("~a"), integer(1), integer(2)}), Error);
  EXPECT_EQ(pieces,
            (std::vector<std::string>{"FORMAT: ", "1 superfluous argument", ", ARGS: (#f \"~a\" 1 2)\n"}));
}

TEST(ErrorPath, StructuredDetailsOnTheException) {
  Runtime rt;
  rt.set_current_error_port(open_output_string());
  try {
    rt.call("format", {Value::boolean(false), make_string("ab~zcd")});
    FAIL() << "no error";
  } catch (const Error& e) {
    ASSERT_TRUE(e.format_message().has_value());
    EXPECT_EQ(*e.format_message(), "unknown control character `z', POS: \"ab~z<--cd\"");
    EXPECT_EQ(e.position(), 4U);
    EXPECT_EQ(*e.diagnostic(),
              "FORMAT: unknown control character `z', POS: \"ab~z<--cd\", ARGS: (#f \"ab~zcd\")");
  }
}

TEST(ErrorPath, ReturningAbortMakesTheCallReturnFalse) {
  Runtime rt;
  rt.set_current_error_port(open_output_string());
  rt.set("format:abort", procedure("soft-abort", [](auto) { return Value::unspecified(); }));
  Value port = open_output_string();
  Value result = rt.call("format", {port, make_string("abc~zdef")});
  EXPECT_TRUE(result.is_false());
  EXPECT_EQ(get_output_string(port), "");
  // The runtime stays usable.
  EXPECT_EQ(rt.format("ok", {}), "ok");
}

TEST(ErrorPath, ReboundFormatFormatWritesTheDiagnostic) {
  Runtime rt;
  Value err = open_output_string();
  rt.set_current_error_port(err);
  int calls = 0;
  rt.set("format:format", procedure("counting", [&](auto) {
           ++calls;
           return Value::boolean(true);
         }));
  EXPECT_THROW(rt.call("format", {Value::boolean(false), make_string("~z")}), Error);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(get_output_string(err), "");
}

TEST(ErrorPath, FailingRendererDuringDiagnosticStillSignalsHostError) {
  Runtime rt;
  rt.set_current_error_port(open_output_string());
  // A custom type for symbols whose renderer makes a formatter error with
  // the symbol among its arguments: each diagnostic would render the symbol
  // again, without end, if nothing cut it off.
  Runtime* self = &rt;
  Value pred =
      procedure("symbol?", [](std::span<const Value> a) { return Value::boolean(a[0].is_symbol()); });
  Value render = procedure("bad", [self](std::span<const Value> a) {
    return self->call("format", {Value::boolean(false), make_string("~q~a"), a[0]});
  });
  rt.set("format:custom-types", list({cons(pred, render)}));
  try {
    rt.call("format", {Value::boolean(false), make_string("~a"), symbol("x")});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "format: error in argument parsing");
  }
}

TEST(ErrorPath, EscapeAfterItsCallReturnedIsAHostError) {
  Runtime rt;
  rt.format("abc", {});
  Value k = rt.get("format:error-continuation");
  ASSERT_TRUE(k.is_procedure());
  try {
    rt.apply(k, {Value::boolean(false)});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("escape continuation"), std::string::npos);
  }
}

TEST(ErrorPath, ErrorInsideNestedRunAbandonsWholeCall) {
  Runtime rt;
  Outcome o = run_format(rt, "ab~:[x~;~z~]cd", "#t");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.diagnostic,
            "FORMAT: unknown control character `z', POS: \"~z<--\", ARGS: (#f \"ab~:[x~;~z~]cd\" #t)\n");
}

}  // namespace
}  // namespace tildefmt::testing
