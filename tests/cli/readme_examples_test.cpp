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

// The EXAMPLES section of the manual page, between .nf and .fi: the same
// "$ COMMAND" lines, with the roff escapes \- and \e read back as - and \.
std::vector<ConsoleExample> manual_examples(const std::string& path) {
  std::ifstream in(path);
  std::vector<ConsoleExample> out;
  bool section = false;
  bool inside = false;
  std::string text;
  for (int n = 1; std::getline(in, text); ++n) {
    if (text.rfind(".SH", 0) == 0) {
      section = text == ".SH EXAMPLES";
      continue;
    }
    if (!section) continue;
    if (text == ".nf" || text == ".fi") {
      inside = text == ".nf";
      continue;
    }
    if (!inside) continue;
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == 'e')) {
        plain += text[i + 1] == '-' ? '-' : '\\';
        ++i;
      } else {
        plain += text[i];
      }
    }
    if (plain.rfind("$ ", 0) == 0) {
      out.push_back({n, plain.substr(2), ""});
    } else if (!out.empty()) {
      out.back().output += plain + "\n";
    }
  }
  return out;
}

// Each example's command prints exactly its output; only an example that
// shows a diagnostic (a "tildefmt: " line, or a problem found by --check at
// its line and column) exits with status 1.
void expect_examples_print_what_they_show(const std::string& name,
                                          const std::vector<ConsoleExample>& examples) {
  for (const auto& ex : examples) {
    SCOPED_TRACE(name + ":" + std::to_string(ex.line) + ": " + ex.command);
    ProcessResult r = run_shell("exec 2>&1; " + ex.command);
    EXPECT_EQ(r.out, ex.output);
    bool shows_error = ex.output.find("tildefmt: ") != std::string::npos ||
                       ex.output.find("<control>:1:") != std::string::npos;
    EXPECT_EQ(r.status, shows_error ? 1 : 0);
  }
}

TEST(CliReadme, EveryConsoleExampleShowsWhatTheToolPrints) {
  auto examples = console_examples(std::string(TILDEFMT_SOURCE_DIR) + "/README.md");
  ASSERT_GE(examples.size(), 5U);
  expect_examples_print_what_they_show("README.md", examples);
}

TEST(CliManual, EveryExampleShowsWhatTheToolPrints) {
  auto examples = manual_examples(std::string(TILDEFMT_SOURCE_DIR) + "/docs/tildefmt.1");
  ASSERT_GE(examples.size(), 5U);
  expect_examples_print_what_they_show("docs/tildefmt.1", examples);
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
