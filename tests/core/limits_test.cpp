#include "runtime/limits.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/module.hpp"
#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

std::string nested_conditionals(int depth) {
  std::string c;
  for (int i = 0; i < depth; ++i) c += "~1[~;";
  c += "x";
  for (int i = 0; i < depth; ++i) c += "~]";
  return c;
}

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
  rt.module().run_budget = 1000;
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

TEST(Limits, CountsPastTheStringLimitAreRefusedBeforeAllocating) {
  Runtime rt;
  for (const char* control : {"~v%", "~v~", "~v,,,'*a"}) {
    SCOPED_TRACE(control);
    Outcome o = run_format(rt, control, std::to_string(limits::k_max_string_length + 1) + " x");
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error, "");
  }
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

// In a child process with its address space capped, a request within the
// formatter's limits that memory cannot satisfy is a host error, and the
// Runtime goes on working.
TEST(Limits, MemoryExhaustionIsAHostErrorAndTheRuntimeStaysUsable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve more address space than the cap allows";
#endif
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit cap{std::size_t{256} << 20, std::size_t{256} << 20};
    setrlimit(RLIMIT_AS, &cap);
    Runtime rt;
    int status = 3;
    try {
      rt.format("~v~", {integer(std::int64_t{1} << 29)});
      status = 4;  // the allocation should not have succeeded
    } catch (const Error& e) {
      status = std::string(e.what()).rfind("out of memory", 0) == 0 ? 0 : 5;
    }
    if (status == 0 && rt.format("~a", {integer(7)}) != "7") status = 6;
    _exit(status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The same when the call succeeds and memory runs out while its result
// is converted to the UTF-8 text that Runtime::format returns: 100 million
// Latin-1 characters need 200 MB more as UTF-8.
TEST(Limits, MemoryExhaustionWhileTheResultIsConvertedIsAHostError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve more address space than the cap allows";
#endif
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit cap{std::size_t{256} << 20, std::size_t{256} << 20};
    setrlimit(RLIMIT_AS, &cap);
    Runtime rt;
    int status = 3;
    try {
      rt.format("~v,,,'\u00e9a", {integer(100'000'000), make_string("")});
      status = 4;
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
  EXPECT_EQ(rt.module().apply_depth, 0);
  EXPECT_EQ(rt.module().diagnostic_depth, 0);
}

TEST(Limits, RepeatCountAtTheStringLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a gigabyte under a sanitizer is slow; the release build checks it";
#endif
  Runtime rt;
  Value s = rt.call("format", {Value::boolean(false), make_string("~v~"),
                               integer(static_cast<std::int64_t>(limits::k_max_string_length))});
  EXPECT_EQ(string_length(s), limits::k_max_string_length);
}

}  // namespace
}  // namespace tildefmt::testing
