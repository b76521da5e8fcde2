#include "runtime/list_walk.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/test_support.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::testing {
namespace {

// A walk of a circular list visits every element before it says so, and
// goes at most about twice round; proper and improper lists end where
// they end.
TEST(ListWalk, EndsEveryListAndSeesEachElementBeforeACycle) {
  for (std::size_t lead : {0u, 1u, 2u, 3u, 7u, 30u}) {
    for (std::size_t loop : {1u, 2u, 3u, 5u, 8u, 31u, 64u}) {
      SCOPED_TRACE(::testing::Message() << "lead " << lead << ", cycle " << loop);
      Value head = circular_list(lead, loop);
      std::vector<std::int64_t> seen;
      ListWalk walk = walk_list(static_cast<const Value*>(&head), [&](const Value& v) {
        seen.push_back(v.fixnum_value());
        return false;
      });
      EXPECT_EQ(walk.end, ListEnd::circular);
      EXPECT_EQ(walk.length, seen.size());
      ASSERT_GE(seen.size(), lead + loop);
      EXPECT_LE(seen.size(), 3 * (lead + loop) + 2);
      for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], circular_list_element(i, lead, loop)) << "visit " << i;
      EXPECT_EQ(proper_list_length(head), SIZE_MAX);
      // The walk that holds each pair finds the same cycle.
      EXPECT_EQ(walk_list(head, [](const Value&) { return false; }).end, ListEnd::circular);
      break_cycles(head);
    }
  }
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u, 100u}) {
    SCOPED_TRACE(n);
    std::vector<Value> items(n, integer(5));
    Value proper = list(items);
    EXPECT_EQ(proper_list_length(proper), n);
    ListWalk walk = walk_list(static_cast<const Value*>(&proper), [](const Value&) { return false; });
    EXPECT_EQ(walk.end, ListEnd::proper);
    EXPECT_EQ(walk.length, n);
    Value improper = integer(9);
    for (std::size_t i = 0; i < n; ++i) improper = cons(integer(5), improper);
    EXPECT_EQ(proper_list_length(improper), SIZE_MAX);
    walk = walk_list(static_cast<const Value*>(&improper), [](const Value&) { return false; });
    EXPECT_EQ(walk.end, ListEnd::improper);
    EXPECT_EQ(walk.length, n);
  }
}

// A visitor that may change the list: here it frees a pair the walk has
// passed and puts a new pair, likely made at the freed one's address,
// after the one it is at. The walk must not take the new pair for the one
// it passed, so the list ends proper.
TEST(ListWalk, AVisitorMayFreeAPairItPassed) {
  for (std::int64_t at = 1; at < 9; ++at) {
    SCOPED_TRACE(at);
    Value head = list({integer(0), integer(1), integer(2), integer(3), integer(4), integer(5), integer(6),
                       integer(7), integer(8), integer(9)});
    std::vector<std::int64_t> seen;
    ListWalk walk = walk_list(Value(head), [&](const Value& v) {
      seen.push_back(v.fixnum_value());
      if (v.fixnum_value() == at) {
        // Drops every pair from 1 up to the one of `at`, which the walk
        // holds, then splices a new pair in after it.
        Value here = head;
        while (car(here).fixnum_value() != at) here = cdr(here);
        set_cdr(head, here);
        set_cdr(here, cons(integer(100), cdr(here)));
      }
      return false;
    });
    EXPECT_EQ(walk.end, ListEnd::proper);
    std::vector<std::int64_t> expected;
    for (std::int64_t i = 0; i <= at; ++i) expected.push_back(i);
    expected.push_back(100);
    for (std::int64_t i = at + 1; i < 10; ++i) expected.push_back(i);
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
}  // namespace tildefmt::testing
