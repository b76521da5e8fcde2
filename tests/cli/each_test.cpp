#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_process.hpp"

namespace tildefmt::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(CliEach, BadRecordsAreReportedByLineAndTheOthersStillRun) {
  ProcessResult r = run_cli({"--each", "~a+~a~%"}, "1 2\n(3\n4 5\n6\n\n\"x\" y ; comment\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1+2\n4+5\nx+y\n");
  std::vector<std::string> err = lines_of(r.err);
  ASSERT_EQ(err.size(), 5U) << r.err;
  EXPECT_EQ(err[0], "tildefmt: line 2: read: unterminated list at column 1");
  EXPECT_EQ(err[1], "FORMAT: missing argument(s), ARGS: (#t \"~a+~a~%\" 6)");
  EXPECT_EQ(err[2], "tildefmt: line 4: format: error in argument parsing");
  EXPECT_EQ(err[3], "FORMAT: missing argument(s), ARGS: (#t \"~a+~a~%\")");
  EXPECT_EQ(err[4], "tildefmt: line 5: format: error in argument parsing");
}

TEST(CliEach, RecordShapes) {
  struct Case {
    std::vector<std::string> words;
    std::string input;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      // A whole line is one string; CR LF endings and a last line without
      // a newline are records like any other.
      {{"-s", "--each", "[~a]~%"}, "a b\r\n\n c", 0, "[a b]\n[]\n[ c]\n", ""},
      {{"--each", "~a~%"}, "", 0, "", ""},
      {{"--each", "~s~%"}, "(1 . 2)\n#\\a\n", 0, "(1 . 2)\n#\\a\n", ""},
      {{"--each", "~a~%"}, "1 . 2\n3\n", 1, "3\n", "tildefmt: line 1: read: unexpected '.' outside a list\n"},
      // Reader positions are columns of the record itself.
      {{"--each", "~a~%"}, "\"abc\n", 1, "", "tildefmt: line 1: read: unterminated string at column 1\n"},
      {{"--each", "~a~a~%"},
       "1 #\\bogus\n",
       1,
       "",
       "tildefmt: line 1: read: unknown character name #\\bogus at column 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ProcessResult r = run_cli(c.words, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CliEach, EachRecordIsWrittenBeforeTheToolWaitsForMoreInput) {
  // Output is buffered, but a record's output must reach a reader that
  // feeds records one at a time before the next one comes, also when the
  // tool waits in the middle of a CSV record, or with records read two at
  // a time. `receive` gives up after the wait, so a tool that holds the
  // output back fails instead of hanging.
  struct Step {
    std::string send;
    std::string expect;
  };
  struct Case {
    std::vector<std::string> words;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {{"--each", "<~a>~%"}, {{"1\n", "<1>\n"}, {"\"two\"\n", "<two>\n"}, {"3\n4\n", "<3>\n<4>\n"}}},
      {{"--csv", "<~a ~a>~%"},
       {{"1,x\n", "<1 x>\n"}, {"2,\"multi\n", ""}, {"line\"\n", "<2 multi\nline>\n"}}},
      {{"--json", "<~a>~%"}, {{"[1]\n", "<1>\n"}, {"\"s\"\n", "<s>\n"}}},
  };
  const std::chrono::milliseconds wait(10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    CliSession tool(c.words);
    for (const Step& step : c.steps) {
      tool.send(step.send);
      if (!step.expect.empty()) {
        EXPECT_EQ(tool.receive(step.expect.size(), wait), step.expect) << step.send;
      }
    }
    EXPECT_EQ(tool.finish(), 0);
  }
}

TEST(CliEach, OutputAndMessagesKeepTheirOrder) {
  // Standard output and standard error on one pipe: each message comes
  // after the output of the records before it, also the formatter's own
  // diagnostic and the place in a control file.
  struct Case {
    std::string command;
    std::string input;
    std::string expect;
  };
  const Case cases[] = {
      {"tildefmt --each '~a+~a~%' 2>&1", "1 2\n(3\n4 5\n6\n7 8\n",
       "1+2\ntildefmt: line 2: read: unterminated list at column 1\n4+5\n"
       "FORMAT: missing argument(s), ARGS: (#t \"~a+~a~%\" 6)\n"
       "tildefmt: line 4: format: error in argument parsing\n7+8\n"},
      {"printf '~a+~a~%%' >ctl.$$; tildefmt -f ctl.$$ --each 2>&1; rm -f ctl.$$", "1 2\n6\n7 8\n",
       "1+2\nFORMAT: missing argument(s), ARGS: (#t \"~a+~a~%\" 6)\n"
       "tildefmt: line 2: format: error in argument parsing\nctl.*: missing argument(s)\n7+8\n"},
      {"tildefmt --csv '~a+~a~%' 2>&1", "1,2\n3,\"x\"y\n4,5\n",
       "1+2\ntildefmt: line 2: csv: text after the closing quote of a field at column 6\n4+5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ProcessResult r = run_shell(c.command, c.input);
    std::string out = r.out;
    // The control file's name holds the shell's process number.
    const std::size_t name = out.find("ctl.");
    if (name != std::string::npos) out.replace(name, out.find(':', name) - name, "ctl.*");
    EXPECT_EQ(out, c.expect);
  }
}

TEST(CliEach, AFailedWriteNamesTheFirstRecordNotWrittenInFull) {
  // /dev/full refuses every write: the first record with output is the one
  // named, however late the failure is noticed; records without output
  // before it are complete.
  struct Case {
    std::string command;
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"tildefmt -s --each '~a' >/dev/full", "\n\nabc\nd\n",
       "tildefmt: line 3: error writing standard output: No space left on device\n"},
      {"tildefmt --each '~a~%' >/dev/full", "(\n2\n",
       "tildefmt: line 1: read: unterminated list at column 1\n"
       "tildefmt: line 2: error writing standard output: No space left on device\n"},
      {"tildefmt '~a' x >/dev/full", "",
       "tildefmt: error writing standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ProcessResult r = run_shell(c.command + "; echo $?", c.input);
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.err, c.err);
  }

  // A file size limit lets the first bytes through: 100 bytes per record,
  // so the record cut short is the one after the limit's hundreds. The
  // limit's unit depends on the shell (512 or 1024 bytes), neither a
  // multiple of 100.
  std::string input;
  std::string expected;
  for (int i = 1; i <= 40; ++i) {
    std::string line = std::to_string(i) + std::string(99 - std::to_string(i).size(), '.');
    input += line + "\n";
    expected += line + "\n";
  }
  ProcessResult r = run_shell(
      "(trap '' XFSZ; ulimit -f 1; tildefmt -s --each '~a~%' >out.$$); echo $?; cat out.$$; rm -f out.$$",
      input);
  ASSERT_TRUE(r.out.starts_with("1\n")) << r.out.substr(0, 100);
  const std::string written = r.out.substr(2);
  ASSERT_GT(written.size(), 0U);
  ASSERT_LT(written.size(), expected.size());
  EXPECT_EQ(written, expected.substr(0, written.size()));
  EXPECT_NE(written.size() % 100, 0U);
  EXPECT_EQ(r.err, "tildefmt: line " + std::to_string(written.size() / 100 + 1) +
                       ": error writing standard output: File too large\n");
}

TEST(CliEach, StopsAtTheFirstFailedWriteOfStandardOutput) {
  // With SIGPIPE ignored every write to the closed pipe fails; the tool
  // must stop there instead of reporting a failure per record for ever.
  // `timeout` turns a tool that never stops into a failure of this test.
  ProcessResult r = run_shell(
      "trap '' PIPE; { yes 1 2>/dev/null | timeout 60 tildefmt --each '~a~%' 2>err.$$; echo $? >status.$$; } "
      "| head -c1 "
      ">/dev/null; cat status.$$; cat err.$$ >&2; rm -f status.$$ err.$$");
  EXPECT_EQ(r.out, "1\n");
  EXPECT_TRUE(r.err.starts_with("tildefmt: line ")) << r.err;
  EXPECT_TRUE(r.err.ends_with(": error writing standard output: Broken pipe\n")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(CliEach, AnOverlongRecordIsRefusedAndTheNextOneRuns) {
  // One byte past the limit of 64 MiB, then an ordinary record.
  std::string input(std::size_t{1} << 26, 'a');
  input += "a\n5\n";
  ProcessResult r = run_cli({"-s", "--each", "~a~%"}, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "5\n");
  EXPECT_EQ(r.err, "tildefmt: line 1: record longer than 67108864 bytes, skipped\n");
  // At the limit the record is a record.
  input.erase(input.size() - 4, 1);
  r = run_cli({"-s", "--each", "~a~%"}, input);
  EXPECT_EQ(r.out.size(), (std::size_t{1} << 26) + 3);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 200);
}

// Sanitizers keep freed memory in quarantine, so peak memory says nothing
// about retention there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool k_memory_figures_meaningful = false;
#else
constexpr bool k_memory_figures_meaningful = true;
#endif

TEST(CliEach, MemoryDoesNotGrowWithTheNumberOfRecords) {
  if (!k_memory_figures_meaningful) GTEST_SKIP() << "peak memory is not meaningful under sanitizers";
  struct Kind {
    std::vector<std::string> words;
    std::string (*record)(std::size_t);
  };
  const Kind kinds[] = {
      {{"--each", "~a ~a ~s~%"},
       [](std::size_t i) { return std::to_string(i) + " \"some text\" (a list)\n"; }},
      {{"--csv", "~a ~a ~a~%"},
       [](std::size_t i) { return std::to_string(i) + ",\"some, \"\"text\"\"\",1.5\n"; }},
      {{"--tsv", "~a ~a ~a~%"}, [](std::size_t i) { return std::to_string(i) + "\tsome text\t1.5\n"; }},
      {{"--json", "~a ~a ~s~%"},
       [](std::size_t i) { return "[" + std::to_string(i) + ", \"some text\", {\"k\": [1, null]}]\n"; }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.words[0]);
    // The input goes to a file first, so the test's own memory is the same
    // for both runs when the tool is started.
    auto run_lines = [&](std::size_t n) {
      std::string path = temp_path("records");
      {
        std::ofstream f(path, std::ios::binary);
        for (std::size_t i = 0; i < n; ++i) f << kind.record(i);
      }
      ProcessResult r = run_cli_on_file(kind.words, path);
      std::remove(path.c_str());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<std::ptrdiff_t>(n));
      return r.peak_rss_kib;
    };
    long small = run_lines(1000);
    long large = run_lines(200000);
    EXPECT_LT(large, small + 4096) << "peak KiB: " << small << " for 1000 records, " << large
                                   << " for 200000";
  }
}

}  // namespace
}  // namespace tildefmt::testing
