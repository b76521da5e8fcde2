/*
 * Checks documentation pages against the formatter. examples_in collects the lines of the marked
 * blocks, and expect_documented_results runs each one through format in a fresh Runtime, so no
 * example depends on state left by another. The outcome must equal the documented value or error
 * message.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

// Every line of a ```tildefmt block in the directive reference is
// CONTROL ARGS... => "RESULT" or CONTROL ARGS... => error MESSAGE, where the
// control string, the arguments and the result are written as data.
struct Example {
  int line;
  std::string call;
  std::string expected;
};

std::vector<Example> examples_in(const std::string& path) {
  std::ifstream in(path);
  std::vector<Example> out;
  std::string text;
  bool inside = false;
  for (int n = 1; std::getline(in, text); ++n) {
    if (text.rfind("```", 0) == 0) {
      // Any fence met inside a block closes it. A block in another language never opens one, and
      // its bare closing fence does not match the marker either.
      inside = !inside && text == "```tildefmt";
      continue;
    }
    if (!inside || text.empty()) continue;
    // The last arrow splits the line, so a control string may itself contain " => ".
    auto arrow = text.rfind(" => ");
    if (arrow == std::string::npos) {
      out.push_back({n, text, "<no arrow>"});
      continue;
    }
    out.push_back({n, text.substr(0, arrow), text.substr(arrow + 4)});
  }
  return out;
}

void expect_documented_results(const std::string& page) {
  auto examples = examples_in(std::string(TILDEFMT_SOURCE_DIR) + "/" + page);
  // A page that cannot be opened yields no examples and fails here instead of passing unnoticed.
  ASSERT_FALSE(examples.empty());
  for (const auto& ex : examples) {
    SCOPED_TRACE(page + ":" + std::to_string(ex.line) + ": " + ex.call);
    std::vector<Value> data = read_all(ex.call);
    ASSERT_FALSE(data.empty());
    Runtime rt;
    rt.set_current_error_port(open_output_string());
    // The destination #f makes format return its output as a string.
    std::vector<Value> call{Value::boolean(false)};
    call.insert(call.end(), data.begin(), data.end());
    const std::string error_prefix = "error ";
    try {
      Value result = rt.call("format", call);
      // A failed ASSERT returns from the function, so the page's remaining examples are not run.
      ASSERT_TRUE(ex.expected.rfind(error_prefix, 0) != 0)
          << "expected an error, got " << write_string(result);
      // The documented result is read as a datum, so its quotes and escapes are decoded before
      // comparing.
      EXPECT_TRUE(equal(result, read(ex.expected))) << "got " << write_string(result);
    } catch (const Error& e) {
      ASSERT_EQ(ex.expected.rfind(error_prefix, 0), 0U) << "unexpected error: " << e.what();
      ASSERT_TRUE(e.format_message().has_value()) << e.what();
      EXPECT_EQ(*e.format_message(), ex.expected.substr(error_prefix.size()));
    }
  }
}

TEST(DirectiveReference, EveryExampleGivesItsDocumentedResult) {
  expect_documented_results("docs/directives.md");
}

TEST(DirectiveReference, EveryDifferenceFromCommonLispIsAsDocumented) {
  expect_documented_results("docs/differences-from-common-lisp.md");
}

}  // namespace
}  // namespace tildefmt::testing
