#include "interpreter/arg_cursor.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/test_support.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::testing {
namespace {

// The plan's argument cursor takes the elements of a circular list in
// order, then ends as on an improper list, also when it steps back (as
// `~:P` does) between takes.
TEST(ArgCursor, TakesACircularListOnceRoundThenStops) {
  for (std::size_t lead : {0u, 1u, 4u}) {
    for (std::size_t loop : {1u, 2u, 5u, 33u}) {
      for (bool steps_back : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "lead " << lead << ", cycle " << loop << ", back " << steps_back);
        Value head = circular_list(lead, loop);
        ArgCursor cursor(head);
        std::size_t taken = 0;
        while (const Value* v = cursor.next()) {
          std::int64_t expected = circular_list_element(taken, lead, loop);
          ASSERT_EQ(v->fixnum_value(), expected);
          ASSERT_LE(++taken, 3 * (lead + loop) + 2);
          if (steps_back && taken % 3 == 0) {
            cursor.back();
            const Value* again = cursor.next();
            ASSERT_NE(again, nullptr);
            ASSERT_EQ(again->fixnum_value(), expected);
          }
        }
        EXPECT_GE(taken, lead + loop);
        EXPECT_FALSE(cursor.rest_is_proper());
        break_cycles(head);
      }
    }
  }
}

// Stepping back over every element of a proper list never makes it look
// circular: each is taken twice and the list ends proper.
TEST(ArgCursor, SteppingBackKeepsAProperListProper) {
  std::vector<Value> items;
  for (int i = 0; i < 50; ++i) items.push_back(integer(i));
  Value l = list(items);
  ArgCursor cursor(l);
  for (int i = 0; i < 50; ++i) {
    const Value* v = cursor.next();
    ASSERT_NE(v, nullptr) << i;
    ASSERT_EQ(v->fixnum_value(), i);
    cursor.back();
    v = cursor.next();
    ASSERT_NE(v, nullptr) << i;
    ASSERT_EQ(v->fixnum_value(), i);
  }
  EXPECT_EQ(cursor.next(), nullptr);
  EXPECT_TRUE(cursor.empty());
  EXPECT_TRUE(cursor.rest_is_proper());
}

}  // namespace
}  // namespace tildefmt::testing
