// The Module's output as the directive writers see it: every call is one
// piece through `format:out-str`, converted by the active case conversion.

#include "render/module_output.hpp"

#include <gtest/gtest.h>

#include "core/module.hpp"
#include "render/directive_text.hpp"
#include "support/test_support.hpp"
#include "tildefmt/tildefmt.hpp"

namespace tildefmt {
namespace {

// Each kind of piece, in order: bytes, part of a string, a run, padded
// digits (unpadded digits are bytes), a lone character.
void write_pieces(Module& m) {
  ModuleOutput out(m);
  out.bytes("ab");
  Value s = make_string("xyz");
  out.text(*detail::as<detail::String>(s), 1, 2);
  write_repeated(out, U'-', 3);
  PadPlan pad;
  pad.left = true;
  pad.count = 2;
  pad.padchar = U'*';
  write_fixnum_text(out, -7, 10, {}, [&](std::size_t) { return pad; });
  write_repeated(out, U'q', std::nullopt);
}

TEST(ModuleOutput, EachPieceGoesThroughTheOutputProcedure) {
  Runtime rt;
  Value pieces = make_string("");
  rt.set("format:out-str", procedure("collect", [&](std::span<const Value> a) {
           pieces = rt.call("string-append", {pieces, a[0], make_string("|")});
           return Value::unspecified();
         }));
  rt.set("format:out-char", procedure("collect-char", [&](std::span<const Value> a) {
           pieces = rt.call("string-append",
                            {pieces, make_string("#"), rt.call("string", {a[0]}), make_string("|")});
           return Value::unspecified();
         }));
  write_pieces(detail::RuntimeAccess::module(rt));
  EXPECT_EQ(string_utf8(pieces), "ab|yz|---|**-7|#q|");
}

TEST(ModuleOutput, PiecesAreConvertedByTheActiveCaseConversion) {
  Runtime rt;
  rt.set("format:output-buffer", make_string(""));
  rt.set("format:case-conversion", rt.get("string-upcase"));
  write_pieces(detail::RuntimeAccess::module(rt));
  EXPECT_EQ(string_utf8(rt.get("format:output-buffer")), "ABYZ---**-7Q");
}

}  // namespace
}  // namespace tildefmt
