#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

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

// A renderer that calls `format` again on the value it renders nests calls
// until the nesting limit. The diagnostic of that error, whose arguments
// hold the value again, is written in full with the built-in rendering.
TEST(ErrorPath, RendererReenteringFormatUntilTheLimitLeavesAWholeDiagnostic) {
  Runtime rt;
  Value err = open_output_string();
  rt.set_current_error_port(err);
  Runtime* self = &rt;
  Value pred =
      procedure("symbol?", [](std::span<const Value> a) { return Value::boolean(a[0].is_symbol()); });
  Value render = procedure(
      "again", [self](std::span<const Value> a) { return make_string(self->format("<~a>", {a[0]})); });
  rt.set("format:custom-types", list({cons(pred, render)}));
  const std::string line = "FORMAT: control string nested too deeply, ARGS: (#f \"<~a>\" q)";
  try {
    rt.format("~a", {symbol("q")});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "format: control string nested too deeply");
    ASSERT_TRUE(e.format_message().has_value());
    EXPECT_EQ(*e.format_message(), "control string nested too deeply");
    ASSERT_TRUE(e.diagnostic().has_value());
    EXPECT_EQ(*e.diagnostic(), line);
  }
  EXPECT_EQ(get_output_string(err), line + "\n");
  rt.set("format:custom-types", Value::null());
  EXPECT_EQ(rt.format("~a", {symbol("q")}), "q");
}

// With an output hook that fails, every piece of a diagnostic is written
// again by a module no program code reaches, kept from one failing call to
// the next: each diagnostic must show its own call, and none may keep the
// failing call's data alive once the Runtime has let go of it.
TEST(ErrorPath, FailingOutputHookLeavesEachDiagnosticWholeAndKeepsNoData) {
  Runtime rt;
  Value err = open_output_string();
  rt.set_current_error_port(err);
  Value out_str = rt.get("format:out-str");
  rt.set("format:out-str", symbol("not-a-procedure"));
  Value payload = make_string("payload");
  {
    struct Case {
      std::vector<Value> call;
      const char* diagnostic;
    };
    const Case cases[] = {
        {{Value::boolean(false), symbol("abc")}, "FORMAT: illegal format string `abc', ARGS: (#f abc)\n"},
        {{integer(5), integer(6)}, "FORMAT: illegal destination `5', ARGS: (5 6)\n"},
        {{Value::boolean(false), list({payload, integer(1)})},
         "FORMAT: illegal format string `(\"payload\" 1)', ARGS: (#f (\"payload\" 1))\n"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.diagnostic);
      rt.set_current_error_port(err = open_output_string());
      EXPECT_THROW(rt.call("format", c.call), Error);
      EXPECT_EQ(get_output_string(err), c.diagnostic);
    }
  }
  // Once the Runtime's format:args are those of a later call, nothing may
  // hold the payload of the last failing one.
  rt.set("format:out-str", out_str);
  EXPECT_EQ(rt.format("ok", {}), "ok");
  EXPECT_EQ(write_string(rt.get("format:args")), "(#f \"ok\")");
  EXPECT_EQ(payload.object()->refcount, 1U);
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

// The places a running call's escape continuation can be invoked from. Each
// ends exactly the call it belongs to with the value it is given; the
// Runtime then works as before, and the escape, kept, is dead.
TEST(ErrorPath, EscapeFromAnywhereInsideItsCallEndsThatCall) {
  struct Case {
    const char* where;
    const char* control;
    const char* args;
    bool to_port;           // the destination: a string port, or #f
    const char* result;     // what the call returns, as `write` text
    const char* delivered;  // what the destination port received
    const char* diagnostic;
    // Rebinds what the case needs; `escape()` invokes the call's escape.
    std::function<void(Runtime&, const std::function<Value()>&)> install;
  };
  auto wrap = [](Runtime& rt, const char* name, std::function<bool(const Value&)> escapes,
                 const std::function<Value()>& escape) {
    Value saved = rt.get(name);
    rt.set(name, procedure("hook", [&rt, saved, escapes, escape](std::span<const Value> a) {
             if (escapes(a[0])) return escape();
             return rt.apply(saved, a);
           }));
  };
  auto is_text = [](const char* text) {
    return [text](const Value& v) { return v.is_string() && string_utf8(v) == text; };
  };
  auto custom_symbols = [](Runtime& rt, Value predicate, Value renderer) {
    rt.set("format:custom-types", list({cons(std::move(predicate), std::move(renderer))}));
  };
  auto is_symbol = procedure("symbol?", [](auto a) { return Value::boolean(a[0].is_symbol()); });
  auto returning_abort = [](Runtime& rt) {
    rt.set("format:abort", procedure("abort", [](auto) { return Value::unspecified(); }));
  };
  const std::vector<Case> cases{
      {"format:out-str", "a~{~a~}c", "(b)", true, "escaped", "", "",
       [&](Runtime& rt, const auto& escape) { wrap(rt, "format:out-str", is_text("b"), escape); }},
      {"format:out-char", "abc", "", true, "escaped", "", "",
       [&](Runtime& rt, const auto& escape) {
         wrap(
             rt, "format:out-char", [](const Value& c) { return c.char_value() == U'b'; }, escape);
       }},
      {"a renderer", "a~ac", "q", true, "escaped", "", "",
       [&](Runtime& rt, const auto& escape) {
         custom_symbols(rt, is_symbol, procedure("render", [escape](auto) { return escape(); }));
       }},
      {"a predicate", "a~:[~;~a~]c", "#t q", true, "escaped", "", "",
       [&](Runtime& rt, const auto& escape) {
         custom_symbols(rt, procedure("pred", [escape](auto) { return escape(); }), make_string("Q"));
       }},
      {"format:pp", "a~yc", "(b)", true, "escaped", "", "",
       [&](Runtime& rt, const auto& escape) {
         rt.set("format:pp", procedure("pp", [escape](auto) { return escape(); }));
       }},
      // The output is displayed before the flush.
      {"format:force-output", "abc~!", "", true, "escaped", "abc", "",
       [&](Runtime& rt, const auto& escape) {
         rt.set("format:force-output", procedure("flush", [escape](auto) { return escape(); }));
       }},
      // The hook of a call made by a hook escapes that inner call alone; the
      // outer call's own escape, kept before, still ends the outer one.
      {"a nested call's hook", "anc", "", true, "(escaped outer)", "", "",
       [&](Runtime& rt, const auto& escape) {
         Value saved = rt.get("format:out-str");
         auto inner = std::make_shared<Value>();
         rt.set("format:out-str", procedure("hook", [&rt, saved, inner, escape](std::span<const Value> a) {
                  std::string piece = string_utf8(a[0]);
                  if (piece == "b") return escape();
                  if (piece != "n") return rt.apply(saved, a);
                  Value outer = rt.get("format:error-continuation");
                  *inner = rt.call("format", {Value::boolean(false), make_string("xby")});
                  return rt.apply(outer, {list({*inner, symbol("outer")})});
                }));
       }},
      // format:error called by a renderer: the diagnostic is written, the
      // abort returns, and the call ends with #f.
      {"format:error with a returning abort", "~a", "q", false, "#f", "",
       "FORMAT: bad ~ 2 things z, ARGS: (#f \"~a\" q)\n",
       [&](Runtime& rt, const auto&) {
         returning_abort(rt);
         // Fails the first time only, so the diagnostic renders the symbol.
         auto failed = std::make_shared<bool>(false);
         custom_symbols(rt, is_symbol, procedure("render", [&rt, failed](auto a) {
                          if (std::exchange(*failed, true)) return make_string(display_string(a[0]));
                          return rt.apply(rt.get("format:error"), {make_string("bad ~~ ~a thing~:p ~c"),
                                                                   integer(2), Value::character(U'z')});
                        }));
       }},
      {"the interpreter with a returning abort", "a~{~a~}~q", "(1)", true, "#f", "",
       "FORMAT: unknown control character `q', POS: \"a~{~a~}~q<--\", ARGS: (#<output-port> \"a~{~a~}~q\" "
       "(1))\n",
       [&](Runtime& rt, const auto&) { returning_abort(rt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Runtime rt;
    Value error_port = open_output_string();
    rt.set_current_error_port(error_port);
    const char* const changed[] = {"format:out-str", "format:out-char",     "format:custom-types",
                                   "format:pp",      "format:force-output", "format:abort"};
    std::vector<Value> loaded;
    for (const char* name : changed) loaded.push_back(rt.get(name));
    c.install(rt, [&rt] { return rt.apply(rt.get("format:error-continuation"), {symbol("escaped")}); });
    Value port = open_output_string();
    std::vector<Value> call{c.to_port ? port : Value::boolean(false), make_string(c.control)};
    for (const Value& v : read_all(c.args)) call.push_back(v);
    Value result;
    try {
      result = rt.call("format", call);
    } catch (const Error& e) {
      ADD_FAILURE() << "the call failed: " << e.what();
      continue;
    }
    EXPECT_EQ(write_string(result), c.result);
    EXPECT_EQ(get_output_string(port), c.delivered);
    EXPECT_EQ(get_output_string(error_port), c.diagnostic);
    // The Runtime works on, planned calls included (the second call on a
    // text is written from its plan), and the escapes of finished calls,
    // kept, are dead.
    Value kept = rt.get("format:error-continuation");
    for (std::size_t i = 0; i < loaded.size(); ++i) rt.set(changed[i], loaded[i]);
    Value control = make_string("~a~{~a~}");
    for (int i = 0; i < 2; ++i) {
      Value again = rt.call("format", {Value::boolean(false), control, integer(1), list({integer(2)})});
      EXPECT_EQ(write_string(again), "\"12\"");
    }
    for (const Value& dead : {kept, rt.get("format:error-continuation")}) {
      try {
        rt.apply(dead, {symbol("late")});
        ADD_FAILURE() << "a late escape returned";
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "escape continuation invoked after its format call returned");
      }
    }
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
