#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/object.hpp"
#include "tildefmt/printer.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::testing {
namespace {

TEST(BreakCycles, CutsOnlyTheReferencesThatCloseACycle) {
  struct Case {
    const char* text;
    const char* after;
  };
  const Case cases[] = {
      {"#0=(a b . #0#)", "(a b)"},
      {"#0=(#0#)", "(())"},
      {"#0=#(1 #0#)", "#(1 ())"},
      {"#0=(#1=(a . #1#) . #0#)", "((a))"},
      {"(x #0=(1 2 . #0#) y)", "(x (1 2) y)"},
      {"#(#0=(p #0#) #0#)", "#((p ()) (p ()))"},
      // Shared without a cycle: nothing to cut.
      {"(#1=(x) #1# #(#1#))", "((x) (x) #((x)))"},
      {"(1 \"two\" #\\3 4.5)", "(1 \"two\" #\\3 4.5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Value v = read(c.text);
    break_cycles(v);
    EXPECT_EQ(write_string(v), c.after);
  }
  for (Value atom : {integer(1), make_string("s"), Value::null(), symbol("x")}) break_cycles(atom);
}

TEST(BreakCycles, TheRootMayBeASlotOfItsOwnCycle) {
  Value a = list({integer(1)});
  set_cdr(a, cons(integer(2), a));
  // The second pair is held only by the cdr of the first, and that slot is
  // what break_cycles is given; it must not be freed under the walk. The
  // walk starts there, so the reference back to it is the one cut.
  break_cycles(cdr(a));
  EXPECT_EQ(write_string(a), "(1)");
}

TEST(BreakCycles, DeepAndLongCyclesUseNoCallStack) {
  constexpr int k_size = 1'000'000;
  Value deep = list({Value::null()});
  Value innermost = deep;
  for (int i = 0; i < k_size; ++i) {
    Value next = list({Value::null()});
    set_car(innermost, next);
    innermost = next;
  }
  set_car(innermost, deep);
  break_cycles(deep);
  EXPECT_TRUE(car(innermost).is_null());
}

std::string fresh_name(const char* tag, int i) {
  return std::string("break-cycles-test-") + tag + std::to_string(i);
}

TEST(Symbols, ASymbolNothingHoldsIsFreed) {
  std::size_t before = detail::live_symbol_count();
  {
    std::vector<Value> held;
    for (int i = 0; i < 1000; ++i) held.push_back(symbol(fresh_name("a", i)));
    EXPECT_EQ(detail::live_symbol_count(), before + 1000);
    // Alive symbols stay interned: the same name is the same object.
    EXPECT_TRUE(eq(symbol(fresh_name("a", 7)), held[7]));
  }
  EXPECT_EQ(detail::live_symbol_count(), before);
}

TEST(Symbols, ASymbolInsideACycleIsFreedOnceTheCycleIsBroken) {
  std::size_t before = detail::live_symbol_count();
  {
    Value ring = read("#0=(break-cycles-test-ring . #0#)");
    EXPECT_EQ(detail::live_symbol_count(), before + 1);
    break_cycles(ring);
  }
  EXPECT_EQ(detail::live_symbol_count(), before);
}

TEST(Symbols, ThreadsShareLiveSymbolsAndFreeTheRest) {
  std::size_t before = detail::live_symbol_count();
  Value kept = symbol("break-cycles-test-kept");
  constexpr int k_threads = 4;
  std::vector<int> mismatches(k_threads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t) {
    threads.emplace_back([t, &mismatches, bits = kept.bits()] {
      for (int round = 0; round < 2000; ++round) {
        // The same short-lived names on every thread: they die and are made
        // again while other threads look them up.
        Value a = symbol(fresh_name("shared", round % 16));
        Value b = symbol(fresh_name("shared", round % 16));
        if (!eq(a, b)) ++mismatches[t];
        if (symbol("break-cycles-test-kept").bits() != bits) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < k_threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  EXPECT_EQ(detail::live_symbol_count(), before + 1);
}

TEST(Symbols, PermanentSymbolsStayAndAreCopiedWithoutACount) {
  std::size_t before = detail::live_symbol_count();
  {
    Value held = symbol("break-cycles-test-pinned-later");
    Value pinned = detail::permanent_symbol("break-cycles-test-pinned-later");
    EXPECT_TRUE(eq(held, pinned));
    EXPECT_FALSE(pinned.object()->atomic_count);
  }
  // Every holder is gone, the symbol stays, and is the same object.
  EXPECT_EQ(detail::live_symbol_count(), before + 1);
  Value again = symbol("break-cycles-test-pinned-later");
  EXPECT_TRUE(eq(again, detail::permanent_symbol("break-cycles-test-pinned-later")));
  std::uint32_t count = again.object()->refcount;
  {
    Value copy = again;
    EXPECT_EQ(again.object()->refcount, count);
  }
  // Copies on several threads at once (the CI runs this under TSan).
  std::vector<std::thread> threads;
  std::vector<int> differ(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&again, &differ, t] {
      for (int i = 0; i < 10'000; ++i) {
        Value copy = again;
        if (!eq(copy, symbol("break-cycles-test-pinned-later"))) ++differ[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int d : differ) EXPECT_EQ(d, 0);
  EXPECT_EQ(again.object()->refcount, count);
}

}  // namespace
}  // namespace tildefmt::testing
