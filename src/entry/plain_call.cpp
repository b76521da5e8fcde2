#include "entry/plain_call.hpp"

#include <algorithm>
#include <cstring>

#include "core/builtins.hpp"
#include "runtime/limits.hpp"

namespace tildefmt {

namespace {

// Appends `text` to `out` while comparing it with `kept`, a piece at a
// time so that each piece is still in the cache when it is copied: true
// when the two are equal. A text that differs is not appended.
bool append_if_same(std::string& out, std::string_view text, const std::string& kept) {
  constexpr std::size_t k_piece = 16384;
  const std::size_t start = out.size();
  out.reserve(start + text.size());
  for (std::size_t at = 0; at < text.size(); at += k_piece) {
    std::size_t n = std::min(k_piece, text.size() - at);
    if (std::memcmp(text.data() + at, kept.data() + at, n) != 0) {
      out.resize(start);
      return false;
    }
    out.append(text.data() + at, n);
  }
  return true;
}

}  // namespace

bool is_builtin_format(const Value& proc) {
  if (!proc.is_procedure()) return false;
  const auto& p = *detail::as<detail::Procedure>(proc);
  return p.form == detail::Procedure::Form::builtin &&
         p.builtin == &builtins::on_module<builtins::format_format>;
}

bool append_plain_call(Module& m, std::string& out, std::string_view control, bool literal,
                       std::span<const Value> call) {
  // The interpreter would run the text once, charged as the work of a run,
  // its characters, and the output.
  const std::uint64_t n = control.size();
  if (call.size() != 2 || !m.uses_text_cache() || m.call_in_progress() || !m.hooks_are_builtin() || n == 0 ||
      n > m.budget.output_limit || limits::k_run_work + (limits::k_text_work + 1) * n > m.budget.work_limit ||
      !is_builtin_format(m.global(Global::format))) {
    return false;
  }
  KeptText kept;
  Value string;
  if (literal) {
    const Module::LiteralText& slot = m.literal_entry(control);
    if (!slot.plain || slot.data != control.data() || slot.size != control.size() ||
        !slot.string.is_string() || detail::as<detail::String>(slot.string)->version != slot.version) {
      return false;
    }
    out.append(control);
    kept.text = control;
    string = slot.string;
  } else {
    const Module::ControlText& slot = m.control_entry(control);
    if (!slot.plain || !slot.string.is_string() || slot.text->size() != control.size() ||
        detail::as<detail::String>(slot.string)->version != slot.version ||
        !append_if_same(out, control, *slot.text)) {
      return false;
    }
    kept.owner = slot.text;
    kept.text = *slot.text;
    string = slot.string;
  }
  m.budget.work = limits::k_run_work + (limits::k_text_work + 1) * n;
  m.finish_kept_call(string, 1, std::move(kept));
  return true;
}

}  // namespace tildefmt
