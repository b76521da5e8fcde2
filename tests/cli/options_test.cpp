/*
 * Checks how the tool reads its command line: the spellings of an option and its value, the
 * refusals, and the choice of arguments taken as strings. Accepted lines must format with status
 * 0, while refused ones must give status 2, no output, and a message followed by the hint.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_process.hpp"

namespace tildefmt::testing {
namespace {

constexpr const char* k_hint = "Try 'tildefmt --help' for more information.\n";

TEST(CliOptions, ShortOptionsCombineAndValuesAttach) {
  std::string path = temp_path("control");
  // The shell's printf turns %% into one %, so the file holds ~a=~a~% without a newline.
  run_shell("printf '~a=~a~%%' > " + path);
  // As data, "(1" would be an unterminated list, so printing it unchanged shows that the strings
  // option took effect along with the file option.
  const std::vector<std::vector<std::string>> lines = {
      {"-sf", path, "x", "(1"},
      {"-sf" + path, "x", "(1"},
      {"--file=" + path, "-s", "x", "(1"},
      {"--fi=" + path, "x", "(1"},  // ambiguous: see below
      {"--strings", "--fil", path, "x", "(1"},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    ProcessResult r = run_cli(lines[i]);
    // Tied to the position of the ambiguous "--fi" line above, so this index must follow if the
    // list is reordered.
    if (i == 3) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "tildefmt: option '--fi' is ambiguous; possibilities: '--file' '--field-separator'\n" +
                           std::string(k_hint));
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "x=(1\n");
  }
  std::remove(path.c_str());
}

TEST(CliOptions, RefusedOptionsUseTheStandardMessages) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  const Case cases[] = {
      {{"-x", "~a"}, "tildefmt: invalid option -- 'x'\n"},
      {{"--bogus", "~a"}, "tildefmt: unrecognized option '--bogus'\n"},
      {{"-f"}, "tildefmt: option requires an argument -- 'f'\n"},
      {{"--file"}, "tildefmt: option '--file' requires an argument\n"},
      {{"--each=1", "~a"}, "tildefmt: option '--each' doesn't allow an argument\n"},
      // A control string that starts with '-' is taken for options.
      {{"-~a-", "1"},
       "tildefmt: invalid option -- '~'\n"
       "tildefmt: a control string that begins with '-' needs '--' before it: tildefmt -- '-~a-' ...\n"},
      {{"-S", "0", "~a", "1"},
       "tildefmt: bad argument list '0' for -S: expected numbers from 1 and ranges, as in 1,3,5-7\n"},
      {{"--comment=ab", "--each", "~a"}, "tildefmt: --comment takes one character, not 'ab'\n"},
      {{"--header", "--each", "~a"}, "tildefmt: --header needs fields: --csv, --tsv or -F SEP\n"},
      {{"--json", "--csv", "~a"},
       "tildefmt: --json reads JSON values, not fields: drop --csv, --tsv and -F\n"},
      {{"--csv", "x", "1"},
       "tildefmt: --each takes its arguments from standard input, not from the command line\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    ProcessResult r = run_cli(c.words);
    EXPECT_EQ(r.status, 2);
    // Empty output shows that the refusal comes before any formatting, even where the control
    // string itself is usable.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + k_hint);
  }
}

TEST(CliOptions, MixedArgumentsTakeTheNamedOnesAsStrings) {
  // Positions count from 1 after the control string, so 1,3-4 picks "Carol Ann", "(x" and "4".
  // `~s` prints strings in quotes, which sets the string "4" apart from the numbers 3 and 5.
  ProcessResult r = run_cli({"-S", "1,3-4", "~s ~s ~s ~s ~s~%", "Carol Ann", "3", "(x", "4", "5"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\"Carol Ann\" 3 \"(x\" \"4\" 5\n");
  // The second argument is not listed and stays a number; `~:p` goes back to that 3 and prints the
  // plural "s".
  r = run_cli({"-S", "1", "~a has ~d item~:p~%", "box", "3"});
  EXPECT_EQ(r.out, "box has 3 items\n");
}

}  // namespace
}  // namespace tildefmt::testing
