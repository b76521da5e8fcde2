#pragma once

// A directive list: a control text read once into its literal pieces and
// its directives (character, modifier, parameters), so that a run need not
// read the text again. It is no second language: running the list calls
// the very handlers the interpreter's scan calls, in the same order, with
// the same position, modifier and parameters, so the result is the
// interpreter's to the byte. (The plan, plan.hpp, is the other thing the
// text cache keeps: a text's fast path, written without interpreter runs.)
// A text qualifies when reading its directives has no effect of its own:
// no `v` or `#` parameters, no `~^` while a clause or body is collected, no
// tilde-newline, and no syntax error in reading a directive. Texts that do
// not qualify are interpreted as always.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "interpreter/plan.hpp"
#include "interpreter/run.hpp"
#include "runtime/limits.hpp"

namespace tildefmt {

struct DirectiveList {
  struct Op {
    enum class Kind : unsigned char { literal, directive, trailing_tilde };
    Kind kind;
    Modifier modifier = Modifier::none;
    Handler handler = nullptr;
    char32_t directive = 0;  // the upper-cased directive character
    std::size_t start = 0;   // where the op's text starts: the resume point
    std::size_t length = 0;  // literal: its length
    std::size_t pos = 0;     // directive: the index just past its character
    std::uint32_t first_param = 0;
    std::uint32_t param_count = 0;
    // Starts collecting a clause or body: the directives recognised there
    // depend on `format:parameter-characters`.
    bool opens_collection = false;
  };
  std::vector<Op> ops;
  std::vector<Value> params;
  std::uint32_t version = 0;  // of the control string when read
  // Runs executing this program right now. A handler may run nested texts
  // that evict it from the cache; it is freed only once no run uses it.
  mutable int active = 0;
};

// The directive list of `text`, or null when it does not qualify. With
// `caret_while_collecting` a `~^` inside a clause or body being collected is
// listed too, for callers that know the case conversion is off and check the
// caret's parameters and depth themselves.
std::unique_ptr<DirectiveList> read_directive_list(const TextSpan& text, bool caret_while_collecting = false);

// A small direct-mapped cache of read texts (directive lists and plans), one per
// Module. Entries
// hold their control string, so a string's address identifies it for as long
// as the entry lives; a string changed in place (`string-set!`) is read
// afresh.
class TextCache {
 public:
  // `last`: the Module's note of the last planned string, cleared when its
  // plan is dropped.
  explicit TextCache(LastPlan& last) noexcept : last_plan_(last) {}

  // The directive list of `text`, or null if the text is interpreted. A text is
  // read the second time it is seen, so one-off control strings cost
  // nothing extra.
  const DirectiveList* find(const TextSpan& text, bool eagerly);
  // The plan of a whole control string, or null. Only a string seen
  // before (by find) is planned, unless `eagerly`.
  const Plan* find_plan(const TextSpan& text, bool eagerly);

 private:
  struct Entry {
    Value owner;
    std::size_t from = 0;
    std::size_t length = 0;
    std::uint32_t version = 0;
    bool seen = false;  // seen once before; read at the second sighting
    bool listed = false;
    bool planned = false;
    std::unique_ptr<DirectiveList> list;
    std::unique_ptr<Plan> plan;
  };
  static constexpr std::size_t k_entries = 64;
  // Texts longer than this are interpreted: a long literal text gains
  // nothing, and the cache must not keep large strings alive.
  static constexpr std::size_t k_max_length = 64 * 1024;
  std::array<Entry, k_entries> entries_;
  Entry* last_ = nullptr;
  LastPlan& last_plan_;
  // Evicted programs that a run was still executing.
  std::vector<std::unique_ptr<DirectiveList>> retired_;

  bool matches(const Entry& e, const TextSpan& text) const;
  Entry& slot(const TextSpan& text);
  // Gives entry `e` to `text`, with nothing read or planned yet.
  void assign(Entry& e, const TextSpan& text);
  void evict(Entry& e);
};

// A new cache for a Module, whose plan note is `last_plan`: the maker the
// entry gives every Module it assembles.
TextCacheOwner make_text_cache(LastPlan& last_plan);

// Whether `format:parameter-characters` holds the characters it is loaded
// with, which directive lists assume while they collect.
bool default_parameter_characters(const Module& m);

// The plan a `format` call on the control string `control` is written
// from: the one the Module noted last when it is this string's, else the
// cache's. Null when the string has no plan yet, or when running it now
// would pass the nesting bound or meet parameter characters it does not
// assume.
[[gnu::always_inline]] inline const Plan* usable_plan(Module& m, const Value& control) {
  const auto& text = *detail::as<detail::String>(control);
  LastPlan& last = m.last_plan;
  if (last.control != control.bits() || last.length != text.size() || last.version != text.version ||
      last.plan == nullptr) [[unlikely]] {
    const Plan* found = m.text_cache().find_plan(TextSpan{control, 0, text.size()}, m.compile_eagerly);
    if (found == nullptr) return nullptr;
    last = LastPlan{control.bits(), text.size(), text.version, found->depth, found->collects, found};
  }
  if (m.depth.run + last.depth > limits::k_max_run_depth) [[unlikely]]
    return nullptr;
  if (last.collects && !default_parameter_characters(m)) [[unlikely]]
    return nullptr;
  return last.plan;
}

// Runs a directive list as the run `run` (entered already).
std::size_t run_directive_list(Run& run, const DirectiveList& list);

}  // namespace tildefmt
