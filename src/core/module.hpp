#pragma once

// The state of one loaded formatter module, built on the host environment
// (runtime/host_env.hpp, which holds the globals by name, the ports, apply
// and the escapes): the module's globals by slot, the bookkeeping of the
// `format` call in progress, the output buffer, the plan memo and the
// budgets.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/call_state.hpp"
#include "core/globals.hpp"
#include "runtime/builtin_entry.hpp"
#include "runtime/byte_buffer.hpp"
#include "runtime/host_env.hpp"
#include "runtime/object.hpp"
#include "runtime/same_bytes.hpp"
#include "tildefmt/detail/range_arg.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/interpreter_mode.hpp"

namespace tildefmt {

struct Plan;

// The plan of the control string the last planned call was written from,
// kept in the Module so that the next call on the same string finds it with
// a few comparisons instead of a walk through the text cache. The cache
// clears it when it drops the plan (the cache's entry holds the string, so
// its address names it for as long as the plan lives).
struct LastPlan {
  std::uintptr_t control = 0;  // the string's bits
  std::size_t length = 0;
  std::uint32_t version = 0;
  int depth = 0;
  bool collects = false;
  const Plan* plan = nullptr;
};

// Text a lazily made value is made from: the bytes of a literal, which
// live as long as the program, or a text the Module keeps, held by `owner`.
// Nobody can change either.
struct KeptText {
  std::shared_ptr<const std::string> owner;
  std::string_view text;
};

// The interpreter's cache of read control texts. The Module owns it and
// knows nothing else of it: the cache is made, at first use, by the maker
// the Module was given, which also says how to free it.
class TextCache;
using TextCacheOwner = std::unique_ptr<TextCache, void (*)(TextCache*)>;
using TextCacheMaker = TextCacheOwner (*)(LastPlan& last_plan);

// A procedure of the module: the global loading binds it to, and its entry.
struct ModuleProcedure {
  Global global;
  BuiltinEntry entry;
};

// What the layers above give a Module when they assemble one: the module's
// procedures, which render, the interpreter and the entry define, and the
// maker of the text cache. Core itself needs nothing of theirs.
struct ModuleParts {
  std::span<const ModuleProcedure> procedures;
  TextCacheMaker make_text_cache;
};

class Module : public HostEnv {
 public:
  explicit Module(const ModuleParts& parts);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  // The parts it was assembled from, for a fresh Module of the same kind.
  const ModuleParts& parts() const noexcept { return parts_; }
  // A Module of the same parts for the plain retry of a diagnostic's piece
  // (core/error.cpp), which no program code reaches, so it stays as built:
  // kept once made, as making one costs as much as a few hundred short
  // calls and a recursion through failing hooks retries at every level.
  // Lent to one user at a time (null while lent: the borrower then makes
  // its own) and given back without what its last call kept.
  std::unique_ptr<Module> lend_plain_module();
  void give_back_plain_module(std::unique_ptr<Module> plain);

  // Module globals by slot.
  // The lazy globals (format:args, format:error-continuation and
  // format:output-buffer) must be read through call_args_value(),
  // escape_value() and output_buffer().
  const Value& global(Global g) const noexcept { return globals_.slot(static_cast<std::size_t>(g)); }
  Value& global_slot(Global g) noexcept { return globals_.slot(static_cast<std::size_t>(g)); }
  void set_global(Global g, Value v);
  // True while the global still holds the procedure loading put there, so
  // the caller may take the direct path instead of applying it.
  bool holds_builtin(Global g) const noexcept {
    return global(g).bits() == builtin_bits_[static_cast<std::size_t>(g)];
  }

  // True while every procedure a planned call stands in for holds its
  // built-in and no custom type is declared: no program code can run while
  // such a call is written. Kept up to date by set_global.
  bool hooks_are_builtin() const noexcept { return hooks_are_builtin_; }

  // The procedure loading bound to a module global.
  std::uintptr_t builtin_bits(Global g) const noexcept { return builtin_bits_[static_cast<std::size_t>(g)]; }

  // Globals by name (lookup, get, set, global_names), apply and the
  // current ports are the host environment's; the lazy globals are made
  // before a lookup by name returns them.
  Value apply_global(Global g, std::span<const Value> args) { return apply(global(g), args); }

  // The output buffer, ready for an append in place: a string that nobody
  // else holds. A buffer that a program has read (or that a call returned)
  // is shared, and is copied before it changes, so a string once read from
  // the buffer never changes afterwards.
  detail::String& output_for_append();
  // Starts a call's output: the empty string, shared until the first append.
  void reset_output_buffer();
  // The string a planned call writes into, left in place as the output
  // buffer while it does (no program code runs meanwhile): the last call's
  // buffer, emptied, when the buffer alone holds it and it is small, so
  // nobody can see it reused; a new string otherwise. A planned call that
  // gives up calls reset_output_buffer().
  detail::String& begin_plan_output() {
    // Larger buffers are not kept: a small result must not hold on to the
    // memory of a large one.
    constexpr std::size_t k_max_reused_capacity = 1024;
    Value& buffer = global_slot(Global::output_buffer);
    if (buffer.is_string()) {
      detail::Object* o = buffer.object();
      auto* s = detail::as<detail::String>(buffer);
      if (!o->immortal && o->refcount == 1 && s->narrow.capacity() <= k_max_reused_capacity &&
          s->wide.capacity() <= k_max_reused_capacity) {
        s->narrow.clear();
        s->wide.clear();
        s->is_wide = false;
        ++s->version;
        return *s;
      }
    }
    return new_plan_output();
  }

  // The control string for `text` handed in as C++ text: the same string
  // object as the last time this text came, while that object is unchanged,
  // so the text's directive list and plan are found again.
  Value control_string(std::string_view text);
  // The same for the text of a literal, whose bytes live as long as the
  // program and never change: found by its address and length, without
  // reading the bytes.
  Value literal_control_string(std::string_view text);
  // The same two, held by the module for as long as the text is kept: the
  // text of the last call is found with a few comparisons.
  [[gnu::always_inline]] const Value& kept_control_string(std::string_view text) {
    const ControlText* last = last_control_text_;
    if (last != nullptr && last->text->size() == text.size() &&
        same_bytes(last->text->data(), text.data(), text.size()) &&
        detail::as<detail::String>(last->string)->version == last->version) [[likely]] {
      return last->string;
    }
    control_string(text);
    return last_control_text_->string;
  }
  [[gnu::always_inline]] const Value& kept_literal_control_string(std::string_view text) {
    const LiteralText& slot = literal_slot(text);
    if (slot.data == text.data() && slot.size == text.size() && slot.string.is_string() &&
        detail::as<detail::String>(slot.string)->version == slot.version) {
      return slot.string;
    }
    literal_control_string(text);
    return literal_slot(text).string;
  }
  // What those two keep of a text. `plain`: the text is ASCII and holds no
  // directive, so a call on it with no arguments outputs the text itself.
  struct ControlText {
    std::shared_ptr<const std::string> text;  // never changed, so a lazy buffer may hold it
    Value string;
    std::uint32_t version = 0;
    bool plain = false;
  };
  struct LiteralText {
    const char* data = nullptr;
    std::size_t size = 0;
    Value string;
    std::uint32_t version = 0;
    bool plain = false;
  };
  // The entry `text` is kept in, or would be: its text may be another.
  const ControlText& control_entry(std::string_view text) { return control_slot(text); }
  const LiteralText& literal_entry(std::string_view text) { return literal_slot(text); }

  // Identity of the host procedure `string-copy`, which `~^` stores as the
  // case conversion.
  const Value& host_string_copy() const noexcept { return host_string_copy_; }

  // The bookkeeping of `format` calls. Each call opens an escape of the
  // host environment, numbered as the call. A call's escape continuation and
  // its argument list are made into Scheme values only when something reads
  // `format:error-continuation` or `format:args` (a program, or the error
  // path): most calls never pay for them.
  std::uint64_t begin_call(std::span<const Value> args);
  void end_call(std::uint64_t call, std::span<const Value> args);
  bool call_is_running(std::uint64_t call) const noexcept { return escape_is_open(call); }
  bool call_in_progress() const noexcept { return any_escape_open(); }
  // The state a `format` call to a string leaves behind, for a call that was
  // written without interpreter runs into begin_plan_output()'s string:
  // `runs` is the run count it ends with. Returns the call's result, the
  // output buffer.
  [[gnu::always_inline]] Value finish_plan_call(std::span<const Value> args, std::uint64_t runs) {
    finish_call_state(args, runs);
    Value& buffer = global_slot(Global::output_buffer);
    // An empty output is the shared empty string, as the interpreter leaves it.
    if (detail::as<detail::String>(buffer)->size() == 0) buffer = empty_buffer_;
    return buffer;
  }
  // The same for a call whose output `output` its caller has delivered
  // itself (a variadic call, which writes UTF-8 for the caller): the output
  // buffer is made from `output` only when something reads it. The call's
  // arguments are #f, `control` and `rest`. The slots of `ranges` (counted
  // among all of them) hold no Value: `format:args` has the lists they
  // convert to there, made from a copy of their elements when read.
  [[gnu::always_inline]] void finish_kept_call(const Value& control, std::span<const Value> rest,
                                               std::uint64_t runs, std::string_view output,
                                               std::span<const detail::RangeArg> ranges = {}) {
    finish_call_state(control, rest, runs);
    Value& buffer = global_slot(Global::output_buffer);
    if (buffer.bits() != empty_buffer_.bits()) [[unlikely]]
      buffer = empty_buffer_;
    // An empty output is the empty buffer itself, as the interpreter leaves it.
    buffer_pending_ = !output.empty();
    if (buffer_pending_) {
      // The spare output is kept now; the next call writes into the other.
      if (output.data() == kept_outputs_[spare_output_].data()) spare_output_ ^= 1;
      if (pending_buffer_.owner != nullptr) [[unlikely]]
        pending_buffer_.owner.reset();
      // The view's two words are stored as they are: a KeptText built on the
      // stack and copied here would be stored in halves and loaded whole.
      pending_buffer_.text = output;
    }
    if (!ranges.empty()) [[unlikely]]
      keep_ranges(ranges);
  }
  // The same for an output held by `output.owner` (or a literal's bytes),
  // of a call with no arguments but #f and `control`.
  void finish_kept_call(const Value& control, std::uint64_t runs, KeptText output) {
    finish_kept_call(control, {}, runs, output.text);
    if (!output.text.empty()) pending_buffer_.owner = std::move(output.owner);
  }
  // A string for a variadic call to write its output into, which
  // finish_kept_call may then keep for the output buffer: never the one the
  // output buffer is still to be made from. It is emptied; it keeps its
  // memory unless that is much more than its last output needed.
  ByteBuffer& spare_output() {
    ByteBuffer& b = kept_outputs_[spare_output_];
    constexpr std::size_t k_max_kept_capacity = 65536;
    if (b.capacity() > k_max_kept_capacity && b.capacity() > 4 * b.size()) b.release();
    b.clear();
    return b;
  }
  // The output buffer, for a reader outside the interpreter's own runs.
  const Value& output_buffer() const {
    if (buffer_pending_) materialize(Global::output_buffer);
    return global(Global::output_buffer);
  }
  [[gnu::always_inline]] void finish_call_state(std::span<const Value> args, std::uint64_t runs) {
    begin_finished_call(runs);
    // Calls often repeat their arguments; the same values need no copying.
    if (args.size() != last_args_.size() || !same_values(args.data(), last_args_.data(), args.size()))
        [[unlikely]] {
      last_args_.assign(args.begin(), args.end());
    }
    finish_args();
  }
  // The same for the arguments #f, `control` and `rest`, which need not be
  // together in one array.
  [[gnu::always_inline]] void finish_call_state(const Value& control, std::span<const Value> rest,
                                                std::uint64_t runs) {
    begin_finished_call(runs);
    const Value* last = last_args_.data();
    if (rest.size() + 2 != last_args_.size() || last[0].bits() != Value::boolean(false).bits() ||
        last[1].bits() != control.bits() || !same_values(rest.data(), last + 2, rest.size())) [[unlikely]] {
      last_args_.resize(rest.size() + 2);
      last_args_[0] = Value::boolean(false);
      last_args_[1] = control;
      std::copy(rest.begin(), rest.end(), last_args_.begin() + 2);
    }
    finish_args();
  }
  // The current value of `format:args` / `format:error-continuation`.
  Value call_args_value() const;
  Value escape_value() const;

  // The counters of the call in progress (core/call_state.hpp).
  Depths depth;
  CallBudget budget;
  DiagnosticState diagnostic;
  // Charges work that the next check (of a run or a piece of output) sees.
  void charge_work(std::uint64_t units) noexcept { budget.work += units; }
  // Set while a planned call writes its output without the interpreter;
  // its work is counted in budget.work all the same.
  bool planned_write = false;
  // The number of variadic outputs the C++ interface is handing on from the
  // module's own buffers (Runtime::hold_output); while there are any, a
  // variadic call made meanwhile is written by the engine, so those bytes
  // stay as they are.
  int held_outputs = 0;
  // Whether control texts run from their directive list or plan when they
  // have one, and whether a text is read so the first time it is seen rather
  // than the second. Without them every text is interpreted by the scan
  // alone (the reference). The environment variable TILDEFMT_INTERPRETER
  // sets them for every new Module (`reference`: never compile; `eager`:
  // compile at once), so a whole test suite can run each way; a Runtime
  // made with an InterpreterMode sets them through set_interpreter_mode.
  bool uses_text_cache() const noexcept { return uses_text_cache_; }
  bool compile_eagerly = false;
  void set_interpreter_mode(InterpreterMode mode) noexcept;
  // True while a top-level call of `format` may be written from its plan
  // with no checks of the module's configuration but these: the text cache
  // is in use, the hooks hold their built-ins (hooks_are_builtin) and
  // `format` holds the procedure it was loaded with. Kept up to date by
  // set_global and set_interpreter_mode.
  bool planned_format_ready() const noexcept { return planned_format_ready_; }
  TextCache& text_cache() { return text_cache_ ? *text_cache_ : make_text_cache(); }
  LastPlan last_plan;

 private:
  void load_module(std::span<const ModuleProcedure> procedures);

  // What every finished call leaves: its escape closed, its runs counted.
  [[gnu::always_inline]] void begin_finished_call(std::uint64_t runs) {
    std::uint64_t call = closed_escape();
    kept_ranges_count_ = 0;
    budget.runs = runs;
    escape_pending_ = true;
    pending_escape_ = call;
  }
  // `format:args` is last_args_ from now on, and the call's other globals
  // are #f again.
  [[gnu::always_inline]] void finish_args() {
    args_pending_ = true;
    pending_args_ = last_args_;
    Value* slots = globals_.slots();
    // Mostly #f already, from the last call.
    auto clear = [slots](Global g) {
      Value& slot = slots[static_cast<std::size_t>(g)];
      if (!slot.is_false()) [[unlikely]]
        slot = Value::boolean(false);
    };
    clear(Global::destination);
    clear(Global::flush_output);
    clear(Global::case_conversion);
  }
  // Whether the `n` values at `a` and `b` are the same objects.
  [[gnu::always_inline]] static bool same_values(const Value* a, const Value* b, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i].bits() != b[i].bits()) return false;
    }
    return true;
  }

  TextCache& make_text_cache();
  ModuleParts parts_;
  std::unique_ptr<Module> plain_;
  TextCacheOwner text_cache_{nullptr, nullptr};
  ControlText& control_slot(std::string_view text);
  LiteralText& literal_slot(std::string_view text) {
    auto key = reinterpret_cast<std::uintptr_t>(text.data());
    return literal_texts_[(key >> 3) % literal_texts_.size()];
  }
  std::array<ControlText, 16> control_texts_;
  // The last text too long for control_texts_, kept whole so that a large
  // template used again and again is compared, not decoded, each time.
  ControlText large_text_;
  // The slot control_string() returned last (filled in by then).
  ControlText* last_control_text_ = nullptr;
  std::array<LiteralText, 16> literal_texts_;
  bool hooks_are_builtin_ = false;
  bool compute_hooks_are_builtin() const noexcept;
  bool uses_text_cache_ = true;
  bool planned_format_ready_ = false;
  void update_planned_format_ready() noexcept {
    planned_format_ready_ = uses_text_cache_ && hooks_are_builtin_ && holds_builtin(Global::format);
  }
  std::array<std::uintptr_t, k_global_count> builtin_bits_{};
  Value host_string_copy_;
  Value empty_buffer_;  // the immortal empty string each call's buffer starts as
  // While `args_pending_`, format:args is the list of `pending_args_`.
  mutable bool args_pending_ = false;
  std::span<const Value> pending_args_;
  std::vector<Value> last_args_;
  // While `escape_pending_`, format:error-continuation is the escape of
  // call `pending_escape_`.
  mutable bool escape_pending_ = false;
  std::uint64_t pending_escape_ = 0;
  // While `buffer_pending_`, format:output-buffer is a string of
  // `pending_buffer_`.
  mutable bool buffer_pending_ = false;
  mutable KeptText pending_buffer_;
  // The ranges in format:args while it is pending, each a copy of its
  // elements (kept_ranges_ keeps its memory from call to call).
  struct KeptRange {
    std::size_t index = 0;
    std::vector<unsigned char> bytes;
    detail::RangeArg range;  // over `bytes`
  };
  std::vector<KeptRange> kept_ranges_;
  void keep_ranges(std::span<const detail::RangeArg> ranges);
  std::array<ByteBuffer, 2> kept_outputs_;
  std::size_t spare_output_ = 0;
  std::size_t kept_ranges_count_ = 0;
  void materialize(Global g) const;
  // The hooks through which the host environment's table reaches the
  // module's globals.
  static SlotHooks slot_hooks() noexcept;
  static void write_hook(HostEnv& env, std::size_t index, Value v);
  static void read_hook(const HostEnv& env, std::size_t index);
  detail::String& new_plan_output();
};

}  // namespace tildefmt
