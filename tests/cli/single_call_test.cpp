/*
 * Runs the command-line program once per table row and checks its exit status, standard output and
 * standard error. Rows go through expect_run, which wants exact text, except in the test where
 * part of the error comes from the reader; there only the fixed parts and the length are checked.
 * Status 0 goes with a finished call, 1 with a call that fails while formatting, and 2 with a
 * usage error that also prints the hint.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_process.hpp"

namespace tildefmt::testing {
namespace {

// Follows the FORMAT: line of a format error. The tables wrap it in std::string because a literal
// and a character pointer cannot be joined with +.
constexpr const char* k_parse_error = "tildefmt: format: error in argument parsing\n";
constexpr const char* k_hint = "Try 'tildefmt --help' for more information.\n";

struct CliCase {
  std::vector<std::string> words;
  int status;
  std::string out;
  std::string err;
};

// The brackets in the trace keep word boundaries visible: the words ~a and 1 2 show as [~a] [1 2],
// and an empty word as []. The input is what the program finds on standard input.
void expect_run(const CliCase& c, std::string_view input = "") {
  std::string shown;
  for (const auto& w : c.words) shown += "[" + w + "] ";
  SCOPED_TRACE(shown);
  ProcessResult r = run_cli(c.words, input);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

// Without -s a word is read as a datum, so "q" with its quotes is a string that ~s prints quoted
// and ~a bare. With -s the word itself is the string, which is why the unbalanced (x passes.
TEST(CliCall, FormatsTheArgumentsReadAsData) {
  const CliCase cases[] = {
      {{"abc~%"}, 0, "abc\n", ""},
      {{"~a has ~d item~:p~%", "box", "3"}, 0, "box has 3 items\n", ""},
      {{"~s|~a~%", "\"q\"", "\"q\""}, 0, "\"q\"|q\n", ""},
      {{"~a ~s~%", "(1 \"two\" #\\3)", "#\\a"}, 0, "(1 \"two\" #\\3) #\\a\n", ""},
      // Options stop at the control string, so a negative number needs no "--".
      {{"~d~%", "-5"}, 0, "-5\n", ""},
      {{"--", "-~a-", "x"}, 0, "-x-", ""},
      {{"-s", "~a|~s~%", "1 2", "\"q\""}, 0, "1 2|\"\\\"q\\\"\"\n", ""},
      {{"--strings", "~a~%", "(x"}, 0, "(x\n", ""},
      // UTF-8 in the control string and in a datum comes out unchanged.
      {{"\xc3\xa9~a~%", "\"\xe2\x82\xac\""}, 0, "\xc3\xa9\xe2\x82\xac\n", ""},
  };
  for (const auto& c : cases) expect_run(c);
}

// The second row has text and one ~a that can be filled ahead of the missing argument, yet
// standard output must stay empty: partial output may not leak.
TEST(CliCall, FailedCallsWriteOnlyToStandardError) {
  const CliCase cases[] = {
      {{"~a", "1", "2"},
       1,
       "",
       "FORMAT: 1 superfluous argument, ARGS: (#t \"~a\" 1 2)\n" + std::string(k_parse_error)},
      {{"out ~a ~a~%", "1"},
       1,
       "",
       "FORMAT: missing argument(s), ARGS: (#t \"out ~a ~a~%\" 1)\n" + std::string(k_parse_error)},
      {{"-s", "x~%", "a", "b"},
       1,
       "",
       "FORMAT: 2 superfluous arguments, ARGS: (#t \"x~%\" \"a\" \"b\")\n" + std::string(k_parse_error)},
      // A host error that is not a format error has no diagnostic line.
      {{"text ~$", "\"a\""}, 1, "", "tildefmt: number->string: not a number\n"},
  };
  for (const auto& c : cases) expect_run(c);
}

// The file rows need a POSIX system where /tmp is a directory and /dev/zero exists. The limit of
// 67108864 bytes is 64 * 1024 * 1024, so changing it in the program means changing this row.
TEST(CliCall, BadCommandLinesAreUsageErrors) {
  const CliCase cases[] = {
      {{}, 2, "", "tildefmt: missing control string\n" + std::string(k_hint)},
      {{"-x", "~a"}, 2, "", "tildefmt: invalid option -- 'x'\n" + std::string(k_hint)},
      {{"-f"}, 2, "", "tildefmt: option requires an argument -- 'f'\n" + std::string(k_hint)},
      {{"--each", "~a", "1"},
       2,
       "",
       "tildefmt: --each takes its arguments from standard input, not from the command line\n" +
           std::string(k_hint)},
      {{"--each", "-f", "-"},
       2,
       "",
       "tildefmt: --each reads records from standard input, so the control string cannot come from there\n" +
           std::string(k_hint)},
      {{"-f", "/nonexistent/control.txt"},
       2,
       "",
       "tildefmt: cannot open '/nonexistent/control.txt': No such file or directory\n" + std::string(k_hint)},
      {{"-f", "/tmp"},
       2,
       "",
       "tildefmt: cannot read the control string from '/tmp': it is a directory\n" + std::string(k_hint)},
      // An endless file is refused at the limit, not read into memory.
      {{"-f", "/dev/zero"},
       2,
       "",
       "tildefmt: the control string in '/dev/zero' is longer than 67108864 bytes\n" + std::string(k_hint)},
  };
  for (const auto& c : cases) expect_run(c);
}

TEST(CliCall, AnArgumentThatIsNotOneDatumIsAUsageError) {
  struct Case {
    std::vector<std::string> words;
    std::string err_prefix;
  };
  const Case cases[] = {
      {{"~a ~a", "1", "(2"}, "tildefmt: argument 2: "},
      {{"~a", "1 2"}, "tildefmt: argument 1: "},
      {{"~a", ""}, "tildefmt: argument 1: "},
      {{"\xff~a", "1"}, "tildefmt: control string: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err_prefix);
    ProcessResult r = run_cli(c.words);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // A search with rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.err.rfind(c.err_prefix, 0), 0U) << r.err;
    EXPECT_NE(r.err.find(k_hint), std::string::npos) << r.err;
    EXPECT_GT(r.err.size(), c.err_prefix.size() + std::string(k_hint).size())
        << "no reader message: " << r.err;
  }
}

TEST(CliCall, ControlStringFromAFileOrStandardInput) {
  std::string path = temp_path("control");
  {
    // The enclosing block destroys the stream, which flushes and closes the file before the
    // program opens it.
    std::ofstream f(path, std::ios::binary);
    f << "~a=~a~%";
  }
  // With -f the first plain word is already an argument, so x and 1 fill the two ~a.
  expect_run({{"-f", path, "x", "1"}, 0, "x=1\n", ""});
  expect_run({{"--file=" + path, "-s", "y", "(2"}, 0, "y=(2\n", ""});
  expect_run({{"-s", "--file", path, "y", "2"}, 0, "y=2\n", ""});
  // The file's final newline is part of the control string.
  expect_run({{"-f", "-", "7"}, 0, "<7>\n", ""}, "<~a>\n");
  // Reached after a mismatch too, since the EXPECT checks in expect_run do not return early.
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tildefmt::testing
