#include <gtest/gtest.h>

#include <string>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

// Character codes among the parameters are converted whenever they are
// given, before anything is padded or grouped: an invalid one fails in the
// host even where no pad or separator character would be written.
TEST(PadCharacterCodes, AreConvertedWhenGiven) {
  struct Case {
    const char* control;
    const char* args;
  };
  const Case cases[] = {
      {"~2,,,vA", "-1 \"abc\""},
      {"~3,,,vA", "-1 \"abc\""},
      {"~2,vD", "-1 42"},
      {"~,,v:D", "-1 42"},
  };
  Runtime rt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    Outcome o = run_format(rt, c.control, c.args);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "integer->char: not a valid character code: -1");
    EXPECT_EQ(o.diagnostic, "");
  }
}

}  // namespace
}  // namespace tildefmt::testing
