/*
 * Checks how parameters and modifiers are read and how ~* moves the argument position. The tables
 * for well-formed parameters and modifiers run on a runtime whose padding procedure prints what it
 * was given, so their expected strings are written lists and not formatted values. The remaining
 * tables use a plain Runtime and compare real output or diagnostics.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

using Case = FormatCase;

// ~A reports what reached format:obj->str-padded: the padding side, the
// option list and the parameter list, as written.
Runtime observing_runtime() {
  Runtime rt;
  // The returned string becomes the directive's output, so several ~A in one control string print
  // their lists side by side. Element 1 is left out, and the tables say nothing about it.
  rt.set("format:obj->str-padded", procedure("show", [](auto args) {
           return make_string(write_string(list({args[0], args[2], args[3]})));
         }));
  return rt;
}

TEST(Parameters, AreReadInWrittenOrder) {
  // An omitted parameter arrives as #f and a quoted character as its code, even for a comma: ~',A
  // gives (44). A comma after a value adds no further entry, so ~5,A gives (5), and a sign starts
  // a new parameter without a comma. A value taken by v is passed unconverted. # counts the
  // arguments left at that point: after one ~A of two, both # give 1.
  const std::vector<Case> cases = {
      {"~A", "x", "(#f () ())"},
      {"~5,3A", "x", "(#f () (5 3))"},
      {"~,3A", "x", "(#f () (#f 3))"},
      {"~5,,3A", "x", "(#f () (5 #f 3))"},
      {"~,A", "x", "(#f () (#f))"},
      {"~5,A", "x", "(#f () (5))"},
      {"~,,A", "x", "(#f () (#f #f))"},
      {"~5'xA", "x", "(#f () (5 120))"},
      {"~1-2A", "x", "(#f () (1 -2))"},
      {"~+5-6A", "x", "(#f () (5 -6))"},
      {"~007A", "x", "(#f () (7))"},
      {"~-A", "x", "(#f () (#f))"},
      {"~+A", "x", "(#f () (#f))"},
      {"~'aA", "x", "(#f () (97))"},
      {"~',A", "x", "(#f () (44))"},
      {"~'~A", "x", "(#f () (126))"},
      {"~' ,'~A", "x", "(#f () (32 126))"},
      {"~vA", "5 x", "(#f () (5))"},
      {"~VA", "5 x", "(#f () (5))"},
      {"~vA", "#\\c x", "(#f () (#\\c))"},
      {"~v,vA", "#f \"s\" x", "(#f () (#f \"s\"))"},
      {"~#A~A~A", "a b c", "(#f () (3))(#f () ())(#f () ())"},
      {"~A~#,#A", "a b", "(#f () ())(#f () (1 1))"},
      {"~1,2,3,4,5,6,7,'8A", "x", "(#f () (1 2 3 4 5 6 7 56))"},
  };
  Runtime rt = observing_runtime();
  expect_outputs(rt, cases);
}

TEST(Modifiers, SelectSideAndOptions) {
  // With @ present the colon adds no readproof, so ~:@A has an empty option list. The row with two
  // directives shows that modifiers do not carry over to the next one.
  const std::vector<Case> cases = {
      {"~:A", "x", "(#f (readproof) ())"},
      {"~@A", "x", "(#t () ())"},
      {"~:@A", "x", "(#t () ())"},
      {"~@@A", "x", "(#t () ())"},
      {"~:A~@A", "x y", "(#f (readproof) ())(#t () ())"},
      {"~S", "x", "(#f (slashify) ())"},
      {"~:S", "x", "(#f (readproof slashify) ())"},
      {"~3:@S", "x", "(#t (slashify) (3))"},
  };
  Runtime rt = observing_runtime();
  expect_outputs(rt, cases);
}

TEST(Parameters, UnfinishedDirectiveAtTheEndPrintsATilde) {
  // Only the tilde is written; pending parameters and modifiers are dropped. In the last row v has
  // already taken the 1, so it is not left over as superfluous.
  const std::vector<Case> cases = {
      {"abc~", "", "abc~"},   {"abc~:", "", "abc~"}, {"abc~:@", "", "abc~"}, {"abc~,", "", "abc~"},
      {"abc~'x", "", "abc~"}, {"abc~#", "", "abc~"}, {"abc~v", "1", "abc~"},
  };
  Runtime rt;
  expect_outputs(rt, cases);
}

TEST(Parameters, Errors) {
  // The mark follows the character that was refused, which may come before the directive letter:
  // ~@5A is marked after the 5.
  const std::vector<Case> cases = {
      {"~@:A", "x", "illegal `:' modifier position, POS: \"~@:<--A\""},
      {"~::A", "x", "illegal `:' modifier position, POS: \"~::<--A\""},
      {"~:@@A", "x", "double `@' modifier, POS: \"~:@@<--A\""},
      {"~@5A", "x", "misplaced modifier, POS: \"~@5<--A\""},
      {"~:,A", "x", "misplaced modifier, POS: \"~:,<--A\""},
      {"~:vA", "x", "misplaced modifier, POS: \"~:v<--A\""},
      {"~@#A", "x", "misplaced modifier, POS: \"~@#<--A\""},
      {"~@'xA", "x", "misplaced modifier, POS: \"~@'<--xA\""},
      {"abc~:5d", "", "misplaced modifier, POS: \"abc~:5<--d\""},
      {"abc~5", "", "illegal format string"},
      {"abc~-12", "", "illegal format string"},
      {"abc~'", "", "illegal format string"},
      {"~v%", "", "missing argument(s)"},
      {"~v%", "#f", "one positive integer parameter expected, POS: \"~v%<--\""},
      {"~v%", "1.5", "one positive integer parameter expected, POS: \"~v%<--\""},
      {"ab~zcd", "", "unknown control character `z', POS: \"ab~z<--cd\""},
      {"ab~Zcd", "", "unknown control character `Z', POS: \"ab~Z<--cd\""},
      {"~5 ", "", "unknown control character ` ', POS: \"~5 <--\""},
  };
  Runtime rt;
  expect_diagnostics(rt, cases);
}

TEST(ArgumentJump, MovesTheArgumentPosition) {
  // ~@* counts from zero and defaults to 0. For ~2@*~:*~a~a on three arguments the position goes
  // to 2, back to 1, then prints 2 and 3. The closing ~* in the row printing 121 skips the last
  // argument, which would otherwise be reported as superfluous.
  const std::vector<Case> cases = {
      {"~a ~:*~a", "7", "7 7"},
      {"~2*~a", "1 2 3", "3"},
      {"~*~a", "1 2", "2"},
      {"~0*~a", "1", "1"},
      {"~a~0:*", "1", "1"},
      {"~a~a~2:*~a~a", "1 2", "1212"},
      {"~2@*~:*~a~a", "1 2 3", "23"},
      {"~a~a~@*~a~*", "1 2", "121"},
      {"~v*~a", "2 x y z", "z"},
      {"~v*~a", "1.0 x y", "y"},
      {"~1@*~a~0@*~a~a", "1 2", "212"},
      {"~#*", "1 2 3", ""},
  };
  Runtime rt;
  expect_outputs(rt, cases);
}

TEST(ArgumentJump, Errors) {
  // An absolute jump past the end is reported only later: ~5@* with two arguments ends at position
  // 5, three beyond the last, while a following ~a fails for want of an argument. When modifiers
  // and parameters are both wrong, as in ~-1,2:@*, the modifiers are reported.
  const std::vector<Case> cases = {
      {"~:*", "", "missing backward argument(s)"},
      {"~a~2:*", "1", "missing backward argument(s)"},
      {"~3*", "1 2", "missing argument(s)"},
      {"~a~a~@*~a", "1 2", "1 superfluous argument"},
      {"~5@*", "1 2", "3 missing arguments"},
      {"~3@*", "1 2", "1 missing argument"},
      {"~5@*~a", "1 2", "missing argument(s)"},
      {"~:@*", "1", "illegal modifier `:@' in ~* directive, POS: \"~:@*<--\""},
      {"~-1,2:@*", "1", "illegal modifier `:@' in ~* directive, POS: \"~-1,2:@*<--\""},
      {"~-1*", "1", "one positive integer parameter expected, POS: \"~-1*<--\""},
      {"~1,2*", "1", "one positive integer parameter expected, POS: \"~1,2*<--\""},
      {"~,@*", "1", "one positive integer parameter expected, POS: \"~,@*<--\""},
  };
  Runtime rt;
  expect_diagnostics(rt, cases);
}

}  // namespace
}  // namespace tildefmt::testing
