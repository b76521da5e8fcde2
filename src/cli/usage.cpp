/*
 * Builds the texts of --help and --version as strings and returns them, leaving it to the caller
 * to choose the stream and the exit status.
 */
#include "cli/usage.hpp"

#include "tildefmt/version.hpp"

namespace tildefmt::cli {

std::string usage_text() {
  // In a raw string the backslashes of the printf example come out as typed, and the text ends at
  // the first closing parenthesis directly followed by a double quote, so no help line may contain
  // that pair. In the CSV example ~5a pads "x" with four spaces and "y, z" with one, while ~3d
  // puts two spaces before 1 and one before 22.
  return R"(Usage: tildefmt [OPTION]... CONTROL [ARG]...      (also -f FILE for CONTROL)
Write the ARGs formatted by the tilde directives of CONTROL, as (format #t
CONTROL ARG...) does. Each ARG is one Scheme datum: abc, 42, '"a b"', '(1 2)'.
  -f, --file=FILE       read CONTROL from FILE ("-": standard input)
  -s, --strings         every ARG (or field) is a string, unread
  -S, --string-args=N   ARGs (or fields) N as strings, e.g. -S 1,3-4
      --each            one call per line of standard input; a line holds data
      --csv, --tsv      one call per CSV record (RFC 4180) / tab-separated line
  -F, --field-separator=SEP  fields split at SEP (with --csv: its delimiter)
      --json            one call per line of JSON: an array is the ARGs
      --header          the first record names the fields; --alist passes each
                        record as one association list ((name . value) ...)
      --skip-blank      skip blank lines;  --comment=C  skip lines starting C
      --check           report problems in CONTROL and its argument count
  -h, --help            show this help;  --version  show the version
A field that is a number (42, -1.5, 3/4, 1e3) is a number, others strings.
Directives: ~A ~S display/write  ~D ~B ~O ~X ~nR integers  ~$ ~E ~F ~G reals
  ~C char  ~P plural  ~% ~& newline  ~| page  ~_ space  ~T tab  ~~ tilde
  ~* skip arg  ~[..~;..~] choose  ~{..~} iterate  ~^ escape  ~(..~) case
  ~? ~K indirect  ~Y pretty  ~! flush   parameters: ~10A ~v,'0D ~#*
  modifiers: ~:P ~@D ~:@(   reference: docs/directives.md
Examples:
  tildefmt '~a has ~d item~:p~%' box 3
      box has 3 items
  tildefmt -S 1 '~a: ~{~a~^, ~}~%' 'Carol Ann' '(1 2 3)'
      Carol Ann: 1, 2, 3
  printf 'x,1\n"y, z",22\n' | tildefmt --csv '~5a|~3d~%'
      x    |  1
      y, z | 22
Exit status: 0 success; 1 a format error (with --each: in any record);
2 a usage error (bad option, missing CONTROL, bad ARG, unreadable FILE).
Full manual: man tildefmt, and the docs in share/doc/tildefmt/docs/.
)";
}

// Starting from a std::string makes each + a concatenation; two bare string literals cannot be
// added.
std::string version_text() { return std::string("tildefmt ") + TILDEFMT_VERSION_STRING + "\n"; }

}  // namespace tildefmt::cli
