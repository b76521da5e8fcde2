#pragma once

// The Module's output as a TextOutput, for the interpreter's handlers: each
// piece goes through `format:out-str` (a lone character through
// `format:out-char`), converted by the active case conversion and counted
// as the call's output, exactly as core/output.hpp writes pieces. Nothing
// is buffered: every piece is in the output when its call returns.

#include <cstddef>
#include <string_view>

#include "core/output.hpp"
#include "render/padding.hpp"
#include "render/text_output.hpp"

namespace tildefmt {

class ModuleOutput {
 public:
  explicit ModuleOutput(Module& m) noexcept : m_(m) {}

  void bytes(std::string_view b) { out_latin1(m_, b); }
  void short_bytes(const char (&b)[16], std::size_t n) { out_latin1(m_, std::string_view(b, n)); }
  void text(const detail::String& s, std::size_t from, std::size_t count) { out_text(m_, s, from, count); }
  void fresh_text(detail::String& s) { out_text(m_, s, 0, s.size()); }
  void repeated(char32_t c, std::size_t count) { out_repeated(m_, c, count); }
  void character(char32_t c) { out_char(m_, c); }
  // The string object itself goes to `format:out-str`.
  void string_value(const Value& s) { out_str(m_, s); }
  // The padded text as one piece.
  void padded(std::string_view text, const PadPlan& plan);
  void padded(const detail::String& text, const PadPlan& plan);
  // Pieces are appended whole, never written in place.
  char* reserve(std::size_t) noexcept { return nullptr; }
  void commit(char*) noexcept {}
  void finish() noexcept {}

 private:
  Module& m_;
};

static_assert(TextOutput<ModuleOutput>);

}  // namespace tildefmt
