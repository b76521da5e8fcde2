#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace tildefmt::testing {
namespace {

using Case = FormatCase;

TEST(Conditional, NumberChoiceSelectsAClauseOrTheDefault) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~[zero~;one~;two~]", "1", "one"},
                         {"~[zero~;one~;two~]", "5", ""},
                         {"~[zero~;one~:;many~]", "5", "many"},
                         {"~[zero~;one~:;many~]", "1", "one"},
                         // The clause that ~:; ends is numbered; the last one is the default.
                         {"~[a~:;b~;c~]", "0", "a"},
                         {"~[a~:;b~;c~]", "1", "b"},
                         {"~[a~:;b~;c~]", "2", "c"},
                         {"~1[a~;b~]", "", "b"},
                         {"~v[a~;b~]", "1", "b"},
                         {"~#[none~;one~:;~a ~a~]", "x y", "x y"},
                         {"~v[a~;b~;c~]", "2.0", "c"},
                         {"~v[a~;b~:;big~]", "100000000000000000000", "big"},
                         // The chosen clause runs on the arguments after the selector.
                         {"~[~a~;~a~a~] ~a", "0 x y", "x y"},
                         {"~[a~;~[b~;c~]~]", "1 1", "c"},
                         // Clauses that are not chosen are never interpreted.
                         {"~[a~;~zb~]", "0", "a"},
                         // A v parameter is read while the clause is collected, chosen or not.
                         {"~[~va~;b~] ~a", "1 5 x", "b x"},
                         // An unclosed conditional writes nothing and is no error.
                         {"~[a~;b", "0", ""},
                         {"x~[abc", "1", "x"},
                         // ~{ is not acted on in a clause; it runs when the clause does.
                         {"~[~{~a~}~]", "0 (1 2)", "12"},
                     });
}

TEST(Conditional, TruthChoices) {
  Runtime rt;
  expect_outputs(rt, {
                         {"~@[x=~a~]", "3", "x=3"},
                         {"~@[x=~a~]", "#f", ""},
                         {"~@[x~] ~a", "1 2", "x 2"},
                         {"~@[~a~]~a", "#f 2", "2"},
                         {"~1@[~a~]", "", "1"},
                         {"~:[no~;yes~]", "#f", "no"},
                         {"~:[no~;yes~]", "0", "yes"},
                         {"~:[~a~;~a ~a~]", "#t 1 2", "1 2"},
                         {"~:[a~:;b~]", "#f", "a"},
                     });
}

TEST(Conditional, EscapeInsideClauses) {
  Runtime rt;
  expect_outputs(rt, {
                         // Collected: the escape waits; run: it ends only the clause.
                         {"~[a~^b~]c", "0", "ac"},
                         {"~:[~a~^ and ~a~;yes~]", "#f 1", "1"},
                         {"~:[~a~^ and ~a~;yes~]", "#f 1 2", "1 and 2"},
                         // A parameter escape acts even while the clause is collected.
                         {"x~[a~0^b~]y", "0", "x"},
                     });
}

TEST(Conditional, Errors) {
  Runtime rt;
  expect_diagnostics(rt,
                     {
                         {"~;", "", "~; not in ~[~] conditional, POS: \"~;<--\""},
                         {"~]", "", "missing ~[, POS: \"~]<--\""},
                         {"~[a~~]b~]", "0", "missing ~[, POS: \"~[a~~]b~]<--\""},
                         {"~:@[a~]", "1", "illegal modifier in ~[, POS: \"~:@[<--a~]\""},
                         {"~1,2[a~]", "", "one positive integer parameter expected, POS: \"~1,2[<--a~]\""},
                         {"~-1@[a~]", "", "one positive integer parameter expected, POS: \"~-1@[<--a~]\""},
                         {"~[a~]", "", "missing argument(s)"},
                         {"~[a~1;b~]", "0", "no parameter allowed in ~;, POS: \"~[a~1;<--b~]\""},
                         {"~[~[a~v;b~]~]", "0 1", "no parameter allowed in ~;, POS: \"~[~[a~v;<--b~]~]\""},
                         {"~[a~@;b~]", "0", "illegal modifier in ~;, POS: \"~[a~@;<--b~]\""},
                         // A nested ~@; is found only when its clause runs, marked in that clause.
                         {"~[~0[a~@;b~]~]", "0", "illegal modifier in ~;, POS: \"~0[a~@;<--b~]\""},
                         {"~[a~:]", "0", "no modifier allowed in ~], POS: \"~[a~:]<--\""},
                         {"~[~[a~:]~]", "0", "no modifier allowed in ~], POS: \"~[~[a~:]<--~]\""},
                         {"~[a~2]", "0", "no parameter allowed in ~], POS: \"~[a~2]<--\""},
                         // The selector is checked at the closing directive.
                         {"~[a~;b~]", "x", "argument not a positive integer, POS: \"~[a~;b~]<--\""},
                         {"~[a~;b~]", "-1", "argument not a positive integer, POS: \"~[a~;b~]<--\""},
                         {"~[a~;b~]", "2.5", "argument not a positive integer, POS: \"~[a~;b~]<--\""},
                         {"~:[a~]", "1", "no second clause in ~:[, POS: \"~:[a~]<--\""},
                         {"~:[a~:;b~]", "1", "no second clause in ~:[, POS: \"~:[a~:;b~]<--\""},
                         // A ~; inside an iteration body ends the clause; the clause's own text is marked.
                         {"~1[~{~a~;~a~}~]", "x", "missing ~{, POS: \"~a~}<--\""},
                     });
}

}  // namespace
}  // namespace tildefmt::testing
