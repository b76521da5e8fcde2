#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_process.hpp"

namespace tildefmt::testing {
namespace {

struct RecordCase {
  std::vector<std::string> words;
  std::string input;
  int status;
  std::string out;
  std::string err;
};

template <std::size_t N>
void run_cases(const RecordCase (&cases)[N]) {
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& w : c.words) shown += "[" + w + "] ";
    SCOPED_TRACE(shown + c.input);
    ProcessResult r = run_cli(c.words, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CliRecords, CsvFieldsFollowRfc4180) {
  const RecordCase cases[] = {
      // Quotes, doubled quotes, separators and newlines inside quotes, an
      // empty field, CR LF line ends.
      {{"--csv", "<~a|~a|~a>~%"},
       "a,\"b \"\"c\"\"\",\r\n\"d,e\",\"two\nlines\",\"\"\r\n",
       0,
       "<a|b \"c\"|>\n<d,e|two\nlines|>\n",
       ""},
      // Numbers become numbers; other text, and every field with -s, strings.
      {{"--csv", "~s ~s ~s ~s ~s~%"}, "42,-1.5,3/4,6.02e2,1 2\n", 0, "42 -1.5 3/4 602. \"1 2\"\n", ""},
      {{"--csv", "-s", "~s ~s~%"}, "42,x\n", 0, "\"42\" \"x\"\n", ""},
      // -S names the fields kept as text: a zip code keeps its zero.
      {{"--csv", "-S", "1", "~s ~s~%"}, "007,007\n", 0, "\"007\" 7\n", ""},
      {{"--csv", "-F", ";", "~a+~a~%"}, "1;2\n", 0, "1+2\n", ""},
      // Bad records are reported at their column, and the next runs.
      {{"--csv", "~a~%"},
       "ab\"c\n\"x\"y\nok\n",
       1,
       "ok\n",
       "tildefmt: line 1: csv: a quote inside an unquoted field (quote the whole field and double the quote) "
       "at "
       "column 3\n"
       "tildefmt: line 2: csv: text after the closing quote of a field at column 4\n"},
      {{"--csv", "~a~%"},
       "1\n\"open\nstill open\n",
       1,
       "1\n",
       "tildefmt: line 2: csv: unterminated quoted field at column 1\n"},
  };
  run_cases(cases);
}

TEST(CliRecords, PlainIntegersAreTheIntegersTheReaderReads) {
  // Records and fields of plain integers are made without the reader; at
  // the edges (signs, leading zeros, 18 and 19 digits, words that start like
  // numbers, comments) the values are the reader's.
  const RecordCase cases[] = {
      {{"--each", "~@{<~s>~}~%"},
       "1 -2 +3 007 -0\n"
       "123456789012345678 -123456789012345678\n"
       "1234567890123456789 -9999999999999999999\n"
       "- + 1a 1.0 #x10 -+1 1-\n"
       "\t5\t 6 \n"
       "\n"
       "12;c\n",
       0,
       "<1><-2><3><7><0>\n"
       "<123456789012345678><-123456789012345678>\n"
       "<1234567890123456789><-9999999999999999999>\n"
       "<-><+><1a><1.><16><-+1><1->\n"
       "<5><6>\n"
       "\n"
       "<12>\n",
       ""},
      {{"--csv", "~@{<~s>~}~%"},
       "-0,+7,007,123456789012345678,1234567890123456789,1 2, 3,-,+\n",
       0,
       "<0><7><7><123456789012345678><1234567890123456789><\"1 2\"><\" 3\"><\"-\"><\"+\">\n",
       ""},
  };
  run_cases(cases);
}

TEST(CliRecords, SeparatedFieldsHeaderAndSkippedLines) {
  const RecordCase cases[] = {
      {{"--tsv", "~a has ~d~%"}, "Carol Ann\t120\n", 0, "Carol Ann has 120\n", ""},
      {{"-F", "::", "~a/~a/~a~%"}, "a::b::\n", 0, "a/b/\n", ""},
      // The header names the fields and is no call; --alist passes each
      // record as one association list.
      {{"--csv", "--header", "~a=~a~%"}, "name,n\nbox,3\n", 0, "box=3\n", ""},
      {{"--csv", "--header", "--alist", "~s~%"}, "name,n\nbox,3\n", 0, "((name . \"box\") (n . 3))\n", ""},
      {{"--csv", "--header", "--alist", "~s~%"},
       "a,b\n1\n",
       1,
       "",
       "tildefmt: line 2: the record has 1 field, the header 2\n"},
      // Blank and comment lines are skipped only when asked; line numbers
      // still count them.
      {{"--tsv", "--skip-blank", "--comment", "#", "~a~%"}, "# note\n\n  \nx\n", 0, "x\n", ""},
      {{"--comment=;", "--each", "~a~%"}, "; c\n1 ; trailing comment is data syntax\n", 0, "1\n", ""},
      {{"-s", "--each", "[~a]~%"}, "\n", 0, "[]\n", ""},
      {{"--each", "--skip-blank", "~a~%"}, "\n1\n", 0, "1\n", ""},
      {{"--each", "~a~%"}, "1\n(2\n", 1, "1\n", "tildefmt: line 2: read: unterminated list at column 1\n"},
      // A ) too many is found in the record, not reported about the wrapping.
      {{"--each", "~a~%"},
       "1 ) 2\n(1))\n\"\xc3\xa9\" )\n",
       1,
       "",
       "tildefmt: line 1: read: unexpected ) at column 3\ntildefmt: line 2: read: unexpected ) at column 4\n"
       "tildefmt: line 3: read: unexpected ) at column 5\n"},
  };
  run_cases(cases);
}

TEST(CliRecords, JsonValuesMapToSchemeData) {
  const RecordCase cases[] = {
      // A top-level array is the arguments; objects are association lists
      // with symbol keys; arrays are lists, so iteration takes them.
      {{"--json", "~s ~s ~s~%"},
       "[1, \"a b\", {\"k\": null, \"t\": [true, false]}]\n",
       0,
       "1 \"a b\" ((k . null) (t #t #f))\n",
       ""},
      {{"--json", "~a ~a ~a~%"},
       "[123456789012345678901234567890, 18446744073709551615, -9223372036854775808]\n",
       0,
       "123456789012345678901234567890 18446744073709551615 -9223372036854775808\n",
       ""},
      {{"--json", "~s ~s~%"}, "[1.5, 2e3]\n", 0, "1.5 2000.\n", ""},
      {{"--json", "~{~a~^, ~}~%"}, "[[1, 2, 3]]\n", 0, "1, 2, 3\n", ""},
      // Any other value is one argument.
      {{"--json", "~s~%"}, "\"x\\u00e9\"\n{\"a\": 1}\n", 0, "\"x\xc3\xa9\"\n((a . 1))\n", ""},
      {{"--json", "~s~%"},
       "[1,\n{} {}\n2\n",
       1,
       "2\n",
       "tildefmt: line 1: json: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or "
       "a literal at column 4\n"
       "tildefmt: line 2: json: syntax error while parsing value - unexpected '{'; expected end of input at "
       "column "
       "4\n"},
      {{"--json", "~s~%"}, "[1e999]\n", 1, "", "tildefmt: line 1: json: number overflow parsing '1e999'\n"},
  };
  run_cases(cases);
}

}  // namespace
}  // namespace tildefmt::testing
