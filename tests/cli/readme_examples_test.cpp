#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_process.hpp"

namespace tildefmt::testing {
namespace {

// In a ```console block of the README, a line "$ COMMAND" is followed by
// exactly what the command prints, standard error included.
struct ConsoleExample {
  int line;
  std::string command;
  std::string output;
};

std::vector<ConsoleExample> console_examples(const std::string& path) {
  std::ifstream in(path);
  std::vector<ConsoleExample> out;
  bool inside = false;
  std::string text;
  for (int n = 1; std::getline(in, text); ++n) {
    if (text.rfind("```", 0) == 0) {
      inside = !inside && text == "```console";
    } else if (inside && text.rfind("$ ", 0) == 0) {
      out.push_back({n, text.substr(2), ""});
    } else if (inside && !out.empty()) {
      out.back().output += text + "\n";
    }
  }
  return out;
}

TEST(CliReadme, EveryConsoleExampleShowsWhatTheToolPrints) {
  auto examples = console_examples(std::string(TILDEFMT_SOURCE_DIR) + "/README.md");
  ASSERT_GE(examples.size(), 5U);
  for (const auto& ex : examples) {
    SCOPED_TRACE("README.md:" + std::to_string(ex.line) + ": " + ex.command);
    ProcessResult r = run_shell("exec 2>&1; " + ex.command);
    EXPECT_EQ(r.out, ex.output);
    // Only an example that shows a diagnostic may fail.
    bool shows_error = ex.output.find("tildefmt: ") != std::string::npos;
    EXPECT_EQ(r.status, shows_error ? 1 : 0);
  }
}

TEST(CliCookbook, EveryRecipeShowsWhatTheToolPrints) {
  const std::string dir = std::string(TILDEFMT_SOURCE_DIR) + "/docs/cookbook";
  auto examples = console_examples(std::string(TILDEFMT_SOURCE_DIR) + "/docs/cookbook.md");
  ASSERT_GE(examples.size(), 5U);
  for (const auto& ex : examples) {
    SCOPED_TRACE("docs/cookbook.md:" + std::to_string(ex.line) + ": " + ex.command);
    ProcessResult r = run_shell("exec 2>&1; cd '" + dir + "' && " + ex.command);
    EXPECT_EQ(r.out, ex.output);
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
}  // namespace tildefmt::testing
