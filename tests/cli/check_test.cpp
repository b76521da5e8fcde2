/*
 * Runs the built tool with --check and compares its exit status and printed text with literal
 * expectations. A control string without problems gives status 0 and its argument count on
 * standard output; otherwise the status is 1 and each problem goes to standard error with its
 * source line and a caret. The last test leaves --check out and shows that an ordinary run with a
 * control file adds such a place after the formatter's own diagnostic. Control files get fresh
 * temporary paths and are removed by the test that wrote them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_process.hpp"

namespace tildefmt::testing {
namespace {

std::string write_file(const char* what, const std::string& text) {
  std::string path = temp_path(what);
  // The stream is a temporary, so the text is flushed and the file closed when this statement
  // ends, before a child process opens the path.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(CliCheck, ReportsEveryProblemWithItsPlaceOrTheArgumentCount) {
  struct Case {
    std::string control;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"~a has ~d item~:p~%", 0, "<control>: takes 2 arguments\n", ""},
      {"~{~a~^, ~}~%", 0, "<control>: takes 1 argument\n", ""},
      {"~@{~a~}", 0, "<control>: takes a variable number of arguments\n", ""},
      {"ab~zcd ~:5d", 1, "",
       "<control>:1:4: unknown control character `z'\nab~zcd ~:5d\n   ^\n"
       "<control>:1:10: misplaced modifier\nab~zcd ~:5d\n         ^\n"},
      // A clause that may never run, and brackets that a run never closes,
      // which it accepts without a word.
      {"~[ok~;~q~]", 1, "",
       "<control>:1:8: unknown control character `q' (in a part that runs only for some "
       "arguments)\n~[ok~;~q~]\n"
       "       ^\n"},
      {"x~[abc", 1, "", "<control>:1:3: ~[ without its ~] (a run does not report it)\nx~[abc\n  ^\n"},
      {"~{abc", 1, "", "<control>:1:2: ~{ without its ~} (a run does not report it)\n~{abc\n ^\n"},
      {"~(abc", 1, "", "<control>:1:2: ~( without its ~) (a run does not report it)\n~(abc\n ^\n"},
      {"a~}", 1, "", "<control>:1:3: missing ~{\na~}\n  ^\n"},
      // Columns count code points.
      {"\xc3\xa9t\xc3\xa9 ~q", 1, "",
       "<control>:1:6: unknown control character `q'\n\xc3\xa9t\xc3\xa9 ~q\n     ^\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    ProcessResult r = run_cli({"--check", c.control});
    EXPECT_EQ(r.status, c.status);
    // In "ab~zcd ~:5d" the second problem is at column 10, the `5` after the colon, so nine spaces
    // come before its caret.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CliCheck, ProblemsInAFileAreNamedByLineAndColumn) {
  std::string path = write_file("control", "Total:\n\t~a and ~:5d\n");
  ProcessResult r = run_cli({"--check", "-f", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The tab counts as one column, which puts the `5` at column 11. The caret line repeats the tab
  // before its nine spaces, so the caret lines up at any tab width.
  EXPECT_EQ(r.err, path + ":2:11: misplaced modifier\n\t~a and ~:5d\n\t         ^\n");
  // The file is no operand, so --check may follow it.
  ProcessResult after = run_cli({"-f", path, "--check"});
  EXPECT_EQ(after.status, r.status);
  EXPECT_EQ(after.err, r.err);
  std::remove(path.c_str());
}

TEST(CliCheck, StandardInputIsNamedAsARunNamesIt) {
  ProcessResult bad = run_cli({"--check", "-f", "-"}, "~a ~q");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "<stdin>:1:5: unknown control character `q'\n~a ~q\n    ^\n");
  ProcessResult run = run_cli({"-f", "-", "x"}, "~a ~q");
  // A run prints the formatter's diagnostic first, so only the end of its text can equal what
  // --check printed.
  EXPECT_TRUE(run.err.ends_with(bad.err)) << run.err;
  ProcessResult good = run_cli({"--check", "-f", "-"}, "~a~%");
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, "<stdin>: takes 1 argument\n");
}

TEST(CliCheck, AFormatErrorInAControlFilePointsAtItsPlace) {
  // The formatter's diagnostic stays as it is; the place follows it.
  std::string path = write_file("control", "x ~{<~a ~z>~}~%");
  ProcessResult r = run_cli({"-f", path, "(1 2)"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The diagnostic shows just the loop body "<~a ~z", while the place counts in the whole control
  // file: `z` is its tenth character.
  EXPECT_EQ(
      r.err,
      "FORMAT: unknown control character `z', POS: \"<~a ~z<-->\", ARGS: (#t \"x ~{<~a ~z>~}~%\" (1 2))\n"
      "tildefmt: format: error in argument parsing\n" +
          path + ":1:10: unknown control character `z'\nx ~{<~a ~z>~}~%\n         ^\n");
  std::remove(path.c_str());
  // An error without a position, and one in a string that is not the file's.
  path = write_file("control", "~a~%");
  r = run_cli({"-f", path, "1", "2"});
  // This error belongs to no directive, so the message follows the path without line and column.
  EXPECT_TRUE(r.err.ends_with(path + ": 1 superfluous argument\n")) << r.err;
  std::remove(path.c_str());
  path = write_file("control", "~?");
  // `~?` takes its control string from the first argument, so the bad `~q` has no column in the
  // file.
  r = run_cli({"-f", path, "\"~q\"", "()"});
  EXPECT_TRUE(r.err.ends_with(
      path + ": unknown control character `q' (in a control string that is not in the file)\n"))
      << r.err;
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tildefmt::testing
