/*
 * Holds the tool's help to its word: the examples are parsed out of the printed text, and each is
 * run in a shell and must print what the help shows. The version line is compared with the
 * library's version macro.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_process.hpp"
#include "tildefmt/version.hpp"

namespace tildefmt::testing {
namespace {

// An example in the help: a command line indented by two spaces and the
// output it prints, indented by six.
struct HelpExample {
  std::string command;
  std::string output;
};

std::vector<HelpExample> examples_in(const std::string& help) {
  std::vector<HelpExample> out;
  std::istringstream in(help);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "Examples:") {
      inside = true;
    } else if (inside && line.rfind("      ", 0) == 0 && !out.empty()) {
      out.back().output += line.substr(6) + "\n";
    } else if (inside && line.rfind("  ", 0) == 0) {
      out.push_back({line.substr(2), ""});
    } else if (inside) {
      // The first line with less indentation, an empty one included, ends the section.
      break;
    }
  }
  return out;
}

TEST(CliHelp, HelpShowsUsageAndItsExamplesAreTrue) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    ProcessResult r = run_cli({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: tildefmt ", 0), 0U);
    EXPECT_NE(r.out.find("Exit status:"), std::string::npos);
    auto examples = examples_in(r.out);
    // Without this minimum, the loop would pass without running anything if the section were not
    // found.
    ASSERT_GE(examples.size(), 3U);
    for (const auto& ex : examples) {
      SCOPED_TRACE(ex.command);
      EXPECT_FALSE(ex.output.empty());
      // The shell finds the built tool first on PATH, so the command runs exactly as printed.
      ProcessResult run = run_shell(ex.command);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, ex.output);
    }
  }
}

TEST(CliHelp, VersionNamesTheLibraryVersion) {
  ProcessResult r = run_cli({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("tildefmt ") + TILDEFMT_VERSION_STRING + "\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tildefmt::testing
