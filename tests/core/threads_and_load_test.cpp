/*
 * Runs one mixed batch of formatter calls many times over to check that the heap stays flat under
 * load and that runtimes on separate threads give the text one thread gives. Both tests drive the
 * same helper, whose text depends on its integer argument, so a run can be repeated and compared.
 * Each thread makes and uses a Runtime of its own.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <thread>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

// A mix of calls that succeed and calls that fail, with hooks rebound and
// restored, as a long-running embedder would make them.
std::string workload(Runtime& rt, int i) {
  std::string out;
  out += rt.format("~a:~{~a~^,~}|~:d~%", {integer(i), list({integer(i), make_string("x"), symbol("y")}),
                                          integer(static_cast<std::int64_t>(i) * 1000003)});
  out += rt.format("~:[no ~a~;~:@(yes ~a~)~]", {Value::boolean(i % 2 == 0), integer(i)});
  try {
    rt.format("~a ~z", {integer(i)});
  } catch (const Error& e) {
    out += e.what();
  }
  // The saved hook has to go back before returning, because the next call on this Runtime uses it
  // again.
  if (i % 7 == 0) {
    Value saved = rt.get("format:out-str");
    rt.set("format:out-str", procedure("noop", [](auto) { return Value::unspecified(); }));
    out += rt.format("dropped ~a", {integer(i)});
    rt.set("format:out-str", saved);
  }
  return out;
}

TEST(Load, ManyCallsKeepMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator hides heap figures; LeakSanitizer checks this build";
#endif
  Runtime rt;
  rt.set_current_error_port(open_output_callback([](std::string_view) {}));
  // Warm-up: what is allocated once is in place before the first figure is taken.
  for (int i = 0; i < 2000; ++i) workload(rt, i);
  std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 200000; ++i) workload(rt, i);
  std::size_t after = mallinfo2().uordblks;
  // Anything retained per call would add up to megabytes here.
  EXPECT_LT(after, before + 256 * 1024) << "before " << before << " after " << after;
}

TEST(Threads, SeparateRuntimesGiveTheSameResultsAsOneThread) {
  constexpr int k_threads = 4;
  constexpr int k_calls = 2000;
  auto run = [](int seed) {
    Runtime rt;
    rt.set_current_error_port(open_output_callback([](std::string_view) {}));
    std::string all;
    // Seeds cover separate ranges, 0 to 1999 and then 2000 to 3999, so threads that mixed their
    // results would differ from the expected text.
    for (int i = 0; i < k_calls; ++i) all += workload(rt, seed * k_calls + i);
    return all;
  };
  std::vector<std::string> expected;
  for (int t = 0; t < k_threads; ++t) expected.push_back(run(t));
  std::vector<std::string> got(k_threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t) threads.emplace_back([&, t] { got[t] = run(t); });
  for (auto& th : threads) th.join();
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace tildefmt::testing
