#include "runtime/limits.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "core/module.hpp"
#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

TEST(Limits, NestedRunsAtAndPastTheLimit) {
  Runtime rt;
  // The top-level run plus one run per chosen clause.
  Outcome at = run_format(rt, nested_conditionals(limits::k_max_run_depth - 1));
  EXPECT_TRUE(at.ok) << at.diagnostic;
  EXPECT_EQ(at.output, "x");
  Outcome past = run_format(rt, nested_conditionals(limits::k_max_run_depth));
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(past.diagnostic.rfind("FORMAT: control string nested too deeply, ARGS: (#f \"~1[~;", 0), 0U)
      << past.diagnostic;
}

TEST(Limits, RunsOfOneCallAtAndPastTheBudget) {
  Runtime rt;
  detail::RuntimeAccess::module(rt).budget.run_limit = 1000;
  // One run for the call and one per pass.
  Outcome at = run_format(rt, "~v@{~0*~}~a", "999 x");
  EXPECT_TRUE(at.ok) << at.diagnostic;
  Outcome past = run_format(rt, "~v@{~0*~}~a", "1000 x");
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(
      past.diagnostic,
      "FORMAT: too many clause, pass and indirection runs in one call, ARGS: (#f \"~v@{~0*~}~a\" 1000 x)\n");
  // The budget is per call: the next call starts afresh.
  EXPECT_TRUE(run_format(rt, "~v@{~0*~}~a", "999 x").ok);
}

// The work bound counts what a run does, not only the runs: a few passes
// over a big number or a long text of tilde-newlines used to cost hours
// within the run budget. Here with a budget lowered to 2^22 units.
TEST(Limits, WorkOfOneCallIsBounded) {
  Runtime rt;
  detail::RuntimeAccess::module(rt).budget.work_limit = std::uint64_t{1} << 22;
  const std::string big(10'000, '7');
  std::string newlines;
  for (int i = 0; i < 1000; ++i) newlines += "~\n   ";
  struct Case {
    std::string control;
    std::string args;
  };
  const std::vector<Case> heavy{
      {"~v{~-1a~:*~}", "1000000 (" + big + ")"},
      {"~v{~-1d~:*~}", "1000000 (" + big + ")"},
      {"~v{~-1s~:*~}", "1000000 ((" + big + " x))"},
      {"~v{" + newlines + "~}", "1000000 (1)"},
      {"~v{~a~:*~}", "1000000 (\"" + std::string(10'000, 'x') + "\")"},
  };
  for (const Case& c : heavy) {
    SCOPED_TRACE(c.control.substr(0, 20));
    // A few passes are well within the budget.
    Outcome light = run_format(rt, c.control, "3" + c.args.substr(c.args.find(' ')));
    EXPECT_TRUE(light.ok) << light.diagnostic;
    Outcome o = run_format(rt, c.control, c.args);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.diagnostic.rfind("FORMAT: too much work in one call, ARGS: (#f ", 0), 0U) << o.diagnostic;
    EXPECT_EQ(o.error, "format: error in argument parsing");
  }
}

// The whole output of a call is bounded, wherever it goes: the buffer, a
// program's output hook, the case conversion or, through `~Y`, a port.
// Here with the bound lowered to 1000 characters.
TEST(Limits, OutputOfOneCallAtAndPastTheBound) {
  Runtime rt;
  detail::RuntimeAccess::module(rt).budget.output_limit = 1000;
  const std::string past = "FORMAT: output of one call longer than 1000 characters, ARGS: ";
  const std::string two_strings = "(\"" + std::string(600, 'x') + "\" \"" + std::string(400, 'y') + "\")";
  expect_outputs(rt, {{"~500%~500%", "", std::string(1000, '\n')},
                      {"~{~a~}", two_strings.c_str(), std::string(600, 'x') + std::string(400, 'y')}});
  for (const char* control : {"~500%~501%", "~20{~100%~}", "~1001,,,'xa", "~:@(~1001~~)", "a~1000%"}) {
    SCOPED_TRACE(control);
    Outcome o = run_format(rt, control, "(1) \"\"");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.diagnostic.rfind(past, 0), 0U) << o.diagnostic;
  }
  Outcome listed =
      run_format(rt, "~{~a~}", "(\"" + std::string(600, 'x') + "\" \"" + std::string(401, 'y') + "\")");
  EXPECT_EQ(listed.diagnostic.rfind(past, 0), 0U) << listed.diagnostic;

  // A hook that sends every piece elsewhere, and `~Y` writing to a port.
  Value saved = rt.get("format:out-str");
  std::string seen;
  rt.set("format:out-str", procedure("elsewhere", [&seen](auto a) {
           seen += string_utf8(a[0]);
           return Value::unspecified();
         }));
  Outcome hooked = run_format(rt, "~20{~100%~}", "(1)");
  EXPECT_FALSE(hooked.ok);
  // The diagnostic's own pieces go to the hook as well.
  EXPECT_NE(seen.find(past), std::string::npos);
  rt.set("format:out-str", saved);
  rt.set_current_output_port(open_output_string());
  Outcome pretty = run_format(rt, "~200{~y~:*~}", "(abcdef)", open_output_string());
  EXPECT_EQ(pretty.diagnostic.rfind(past, 0), 0U) << pretty.diagnostic;
  // The bound is per call.
  EXPECT_TRUE(run_format(rt, "~1000%").ok);
}

TEST(Limits, CountsPastTheStringLimitAreRefusedBeforeAllocating) {
  Runtime rt;
  for (const char* control : {"~v%", "~v~", "~v,,,'*a"}) {
    SCOPED_TRACE(control);
    Outcome o = run_format(rt, control, std::to_string(limits::k_max_string_length + 1) + " x");
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error, "");
  }
}

// 40 levels whose halves are shared and form no cycle: a 700-byte datum
// whose text has 2^40 leaves. Each printer stops as the text passes what
// the call has left (here a work budget lowered to 2^22 units) with the
// budget's error, and the Runtime works on afterwards.
std::string shared_halves(int levels) {
  std::string text = "(#0=(x)";
  for (int i = 1; i <= levels; ++i) {
    text += " #" + std::to_string(i) + "=(#" + std::to_string(i - 1) + "# . #" + std::to_string(i - 1) + "#)";
  }
  return text + ")";
}

TEST(Limits, SharedStructurePrintsWithinTheWorkBudget) {
  Runtime rt;
  detail::RuntimeAccess::module(rt).budget.work_limit = std::uint64_t{1} << 22;
  const std::string dag = shared_halves(40);
  for (const char* control : {"~a", "~s", "~y", "~:a"}) {
    SCOPED_TRACE(control);
    // `~y` writes to a port.
    Value port = std::string_view(control) == "~y" ? open_output_string() : Value::boolean(false);
    Outcome o = run_format(rt, control, dag, port);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.diagnostic.rfind("FORMAT: too much work in one call", 0), 0U) << o.diagnostic.substr(0, 200);
    // The arguments are past the budget too, but the diagnostic's line ends.
    EXPECT_EQ(o.diagnostic.back(), '\n');
    Outcome after = run_format(rt, "~a ~s", "(1 2) \"x\"");
    EXPECT_TRUE(after.ok) << after.diagnostic;
    EXPECT_EQ(after.output, "(1 2) \"x\"");
  }
  // Within the budget the shared parts are written in full.
  Outcome small = run_format(rt, "~a", shared_halves(2));
  EXPECT_TRUE(small.ok) << small.diagnostic;
  EXPECT_EQ(small.output, "((x) ((x) x) (((x) x) (x) x))");
}

// The ARGS text of a diagnostic has a small budget of its own (here 2^20
// units, a quarter of the call's 2^22): arguments whose text the call itself
// could write (14 shared levels, some 130,000 characters) are past it, and
// the diagnostic stays one short line instead of costing the call's budget
// again, twice over with its plain retry.
TEST(Limits, DiagnosticArgumentsHaveABudgetOfTheirOwn) {
  Runtime rt;
  detail::RuntimeAccess::module(rt).budget.work_limit = std::uint64_t{1} << 22;
  const std::string dag = shared_halves(14);
  Outcome written = run_format(rt, "~a", dag);
  ASSERT_TRUE(written.ok) << written.diagnostic.substr(0, 200);
  ASSERT_GT(written.output.size(), 100000U);
  Outcome o = run_format(rt, "~a~a", dag);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.diagnostic, "FORMAT: missing argument(s)\n") << o.diagnostic.substr(0, 200);
  // Arguments within that share are written as always.
  Outcome small = run_format(rt, "~a~a", shared_halves(2));
  EXPECT_EQ(small.diagnostic,
            "FORMAT: missing argument(s), ARGS: (#f \"~a~a\" ((x) ((x) x) (((x) x) (x) x)))\n");
}

}  // namespace
}  // namespace tildefmt::testing

namespace tildefmt::testing {
namespace {

TEST(Limits, HooksThatCallEachOtherWithoutEndGetAClearError) {
  Runtime rt;
  Runtime* self = &rt;
  // format:out-char writes through format:out-str, which writes through
  // format:out-char again, and so on.
  Value saved = rt.get("format:out-str");
  rt.set("format:out-str", procedure("again", [self](std::span<const Value>) {
           return self->call("format:out-char", {Value::character('a')});
         }));
  try {
    rt.call("format:out-str", {make_string("x")});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "apply: too many nested procedure calls");
  }
  rt.set("format:out-str", saved);
  EXPECT_EQ(rt.format("still ~a", {integer(1)}), "still 1");
}

}  // namespace
}  // namespace tildefmt::testing

namespace tildefmt::testing {
namespace {

// In a child process with its address space capped at 256 MiB, a request
// within the formatter's limits that memory cannot satisfy is a host error
// (never a raw std::bad_alloc), and the Runtime goes on working.
TEST(Limits, MemoryExhaustionIsAHostErrorAndTheRuntimeStaysUsable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve more address space than the cap allows";
#endif
  struct Case {
    const char* what;
    std::function<void(Runtime&, const std::string&)> call;
  };
  const std::vector<Case> cases{
      {"a repeated character",
       [](Runtime& rt, const std::string&) { rt.format("~v~", {integer(std::int64_t{1} << 29)}); }},
      // 100 million Latin-1 characters need 200 MB more as UTF-8.
      {"the result converted to UTF-8",
       [](Runtime& rt, const std::string&) {
         rt.format("~v,,,'\u00e9a", {integer(100'000'000), make_string("")});
       }},
      // 150 MB of control text, made before the cap, copied into a string.
      {"the control text taken in", [](Runtime& rt, const std::string& text) { rt.format(text, {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string text(std::size_t{150} << 20, 'x');
      rlimit cap{std::size_t{256} << 20, std::size_t{256} << 20};
      setrlimit(RLIMIT_AS, &cap);
      Runtime rt;
      int status = 3;
      try {
        c.call(rt, text);
        status = 4;  // the allocation should not have succeeded
      } catch (const Error& e) {
        status = std::string(e.what()).rfind("out of memory", 0) == 0 ? 0 : 5;
      } catch (const std::bad_alloc&) {
        status = 7;
      }
      if (status == 0 && rt.format("~a", {integer(7)}) != "7") status = 6;
      _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace tildefmt::testing

namespace tildefmt::testing {
namespace {

TEST(Limits, NestedApplicationsAtAndPastTheLimit) {
  Runtime rt;
  Value down;
  // Each level applies the procedure once more, n levels below the first.
  down = procedure("down", [&](std::span<const Value> a) {
    std::int64_t n = a[0].fixnum_value();
    return n == 0 ? Value::fixnum(0) : rt.apply(down, {integer(n - 1)});
  });
  EXPECT_TRUE(eq(rt.apply(down, {integer(limits::k_max_apply_depth - 1)}), Value::fixnum(0)));
  try {
    rt.apply(down, {integer(limits::k_max_apply_depth)});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "apply: too many nested procedure calls");
  }
  down = Value();
}

// `format:abort` and the output hook both bound to `format`: every abort
// fails again while its diagnostic is written. Reaching the bound on nested
// applications ends the whole call with that error, instead of cutting off
// each level's diagnostic and recursing to the bound again from there.
TEST(Limits, RunawayRecursionThroughTheErrorPathEndsAtTheBound) {
  Runtime rt;
  Value format = rt.get("format");
  rt.set("format:abort", format);
  rt.set("format:out-char", format);
  rt.set_current_error_port(open_output_string());
  try {
    rt.call("format", {Value::boolean(false), symbol("not-a-string")});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "apply: too many nested procedure calls");
  }
  EXPECT_EQ(detail::RuntimeAccess::module(rt).apply_depth, 0);
  EXPECT_EQ(detail::RuntimeAccess::module(rt).depth.diagnostic, 0);
}

TEST(Limits, RepeatCountAtTheStringLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a gigabyte under a sanitizer is slow; the release build checks it";
#endif
  Runtime rt;
  Value s = rt.call("format", {Value::boolean(false), make_string("~v~"),
                               integer(static_cast<std::int64_t>(limits::k_max_string_length))});
  EXPECT_EQ(string_length(s), limits::k_max_string_length);
  s = Value();
  // One character more in the whole call is refused before it is written,
  // so "~1073741824%~1073741824%~1073741824%" no longer writes 3 GiB.
  Outcome o = run_format(rt, "~v%~v%~v%", "1073741824 1073741824 1073741824");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.diagnostic.rfind("FORMAT: output of one call longer than 1073741824 characters, ARGS: ", 0), 0U)
      << o.diagnostic;
}

}  // namespace
}  // namespace tildefmt::testing
