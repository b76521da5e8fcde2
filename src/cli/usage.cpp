#include "cli/usage.hpp"

#include "tildefmt/version.hpp"

namespace tildefmt::cli {

std::string usage_text() {
  return R"(Usage: tildefmt [OPTION]... CONTROL [ARG]...
       tildefmt [OPTION]... -f FILE [ARG]...
Format the ARGs with the tilde directives of CONTROL and write the result
to standard output, as (format #t CONTROL ARG ...) does.

Each ARG is read as exactly one Scheme datum: abc is a symbol, 42 a number,
'"abc"' a string, '(1 2)' a list, '#\a' a character.

Options:
  -f, --file FILE   read the control string from FILE ("-": standard input)
      --each        read records from standard input, one line per record;
                    each line holds the data of one call (zero or more data),
                    formatted with the same control string
  -s, --strings     take every ARG as a string, unread; with --each every
                    whole line is one string argument
  -h, --help        show this help and exit
      --version     show the version and exit
  --                end of options

Options are recognised only before CONTROL, so data such as -5 may follow it.

Examples:
  tildefmt '~a has ~d item~:p~%' box 3
      box has 3 items
  tildefmt '~s and ~a~%' '"quoted"' '"bare"'
      "quoted" and bare
  printf '1 2\n3 4\n' | tildefmt --each '~a+~a~%'
      1+2
      3+4
  printf 'a b\nc\n' | tildefmt -s --each '[~a]~%'
      [a b]
      [c]

Exit status:
  0  success
  1  a format error or another error (with --each: in at least one record)
  2  usage error: bad option, missing CONTROL, an ARG that is not one datum,
     a control file that cannot be read
)";
}

std::string version_text() { return std::string("tildefmt ") + TILDEFMT_VERSION_STRING + "\n"; }

}  // namespace tildefmt::cli
