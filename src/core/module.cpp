#include "core/module.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/limits.hpp"
#include "runtime/number.hpp"
#include "tildefmt/detail/directive.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {

const char* global_name(Global g) {
  static constexpr std::array<const char*, k_global_count> names = {
#define TILDEFMT_NAME(id, name) name,
      TILDEFMT_MODULE_GLOBALS(TILDEFMT_NAME)
#undef TILDEFMT_NAME
  };
  return names[static_cast<std::size_t>(g)];
}

namespace {

Value string_value(const char* text) { return make_string(text); }

Value char_list(std::u32string_view chars) {
  std::vector<Value> items;
  for (char32_t c : chars) items.push_back(Value::character(c));
  return list(items);
}

Value charnames() {
  static constexpr std::array<const char*, 33> names = {
      "nul", "soh", "stx", "etx", "eot", "enq", "ack", "bel", "bs",  "ht",  "nl",
      "vt",  "np",  "cr",  "so",  "si",  "dle", "dc1", "dc2", "dc3", "dc4", "nak",
      "syn", "etb", "can", "em",  "sub", "esc", "fs",  "gs",  "rs",  "us",  "space"};
  std::vector<Value> items;
  for (const char* n : names) items.push_back(make_string(n));
  return vector(items);
}

// The empty string the output buffer starts each call with. It is shared,
// so the first append allocates the call's own buffer.
const Value& empty_buffer() {
  static const Value empty = [] {
    auto s = std::make_unique<detail::String>();
    s->immortal = true;
    return Value::adopt(s.release());
  }();
  return empty;
}

}  // namespace

// The lazy globals are made when a lookup by name reaches them.
static_assert(static_cast<std::size_t>(Global::args) < 64 &&
              static_cast<std::size_t>(Global::error_continuation) < 64 &&
              static_cast<std::size_t>(Global::output_buffer) < 64);

HostEnv::SlotHooks Module::slot_hooks() noexcept {
  SlotHooks hooks;
  hooks.watched = k_global_count;
  hooks.write = &write_hook;
  hooks.lazy = (std::uint64_t{1} << static_cast<std::size_t>(Global::args)) |
               (std::uint64_t{1} << static_cast<std::size_t>(Global::error_continuation)) |
               (std::uint64_t{1} << static_cast<std::size_t>(Global::output_buffer));
  hooks.before_read = &read_hook;
  return hooks;
}

void Module::write_hook(HostEnv& env, std::size_t index, Value v) {
  static_cast<Module&>(env).set_global(static_cast<Global>(index), std::move(v));
}

void Module::read_hook(const HostEnv& env, std::size_t index) {
  static_cast<const Module&>(env).materialize(static_cast<Global>(index));
}

Module::Module(const ModuleParts& parts)
    : HostEnv(slot_hooks()), parts_(parts), empty_buffer_(empty_buffer()) {
  // The module's globals take the first slots, in their order, so a Global
  // is its slot's index; the host's procedures follow.
  for (std::size_t i = 0; i < k_global_count; ++i) globals_.add(global_name(static_cast<Global>(i)), Value());
  bind_host_procedures();
  host_string_copy_ = get("string-copy");
  load_module(parts.procedures);
  const char* interpreter = std::getenv("TILDEFMT_INTERPRETER");
  std::string_view mode = interpreter == nullptr ? "" : interpreter;
  set_interpreter_mode(mode == "reference" ? InterpreterMode::reference
                       : mode == "eager"   ? InterpreterMode::eager
                                           : InterpreterMode::planned);
}

void Module::set_interpreter_mode(InterpreterMode mode) noexcept {
  uses_text_cache_ = mode != InterpreterMode::reference;
  compile_eagerly = mode == InterpreterMode::eager;
  update_planned_format_ready();
}

Module::~Module() = default;

std::unique_ptr<Module> Module::lend_plain_module() {
  if (plain_ == nullptr) return std::make_unique<Module>(parts_);
  return std::move(plain_);
}

void Module::give_back_plain_module(std::unique_ptr<Module> plain) {
  // Its call's arguments and output are the failing call's data, which
  // must not live on in it.
  plain->last_args_.clear();
  plain->set_global(Global::args, Value::boolean(false));
  plain->reset_output_buffer();
  plain->pending_buffer_ = KeptText{};
  if (plain_ == nullptr) plain_ = std::move(plain);
}

TextCache& Module::make_text_cache() {
  text_cache_ = parts_.make_text_cache(last_plan);
  return *text_cache_;
}

void Module::load_module(std::span<const ModuleProcedure> procedures) {
  auto procedure_of = [procedures](Global g) -> Value {
    for (const ModuleProcedure& p : procedures) {
      if (p.global == g) return builtin_procedure(p.entry);
    }
    return Value();
  };
  // Bound in the order the module defines them; `format` last, to the
  // value `format:format` holds at that moment.
  for (std::size_t i = 0; i < k_global_count; ++i) {
    auto g = static_cast<Global>(i);
    Value v;
    switch (g) {
      case Global::scheme_system: v = symbol("gambit"); break;
      case Global::form_feed: v = Value::character(12); break;
      case Global::tab: v = Value::character(9); break;
      case Global::custom_types: v = Value::null(); break;
      case Global::ascii_non_printable_charnames: v = charnames(); break;
      case Global::version: v = string_value("2.2"); break;
      case Global::destination:
      case Global::flush_output:
      case Global::case_conversion:
      case Global::error_continuation:
      case Global::args: v = Value::boolean(false); break;
      case Global::output_buffer: v = empty_buffer(); break;
      case Global::parameter_characters: v = char_list(detail::k_parameter_characters); break;
      case Global::format: v = global(Global::format_format); break;
      default: v = procedure_of(g); break;
    }
    if (v.is_procedure()) builtin_bits_[i] = v.bits();
    set_global(g, std::move(v));
  }
}

detail::String& Module::output_for_append() {
  output_buffer();  // made, if it is still to be made
  Value& buffer = global_slot(Global::output_buffer);
  if (!buffer.is_string()) throw Error("string-append: format:output-buffer is not a string");
  detail::Object* o = buffer.object();
  if (o->immortal || o->refcount != 1) {
    const auto& old = *detail::as<detail::String>(buffer);
    // A short output stays in the string's inline storage.
    Value copy = old.size() == 0 ? detail::new_string() : detail::new_string(old.size() * 2);
    detail::as<detail::String>(copy)->append(old);
    buffer = std::move(copy);
  }
  return *detail::as<detail::String>(buffer);
}

namespace {

// The slot of a text is chosen by its length and up to 16 bytes at each
// end: enough to tell the templates of a program apart, and a hit is
// compared in full anyway, so hashing a text whole would only cost time.
// One multiplication mixes them; this runs on every call with a run-time
// control string.
std::size_t control_text_hash(std::string_view text) {
  auto load = [](const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  };
  const char* p = text.data();
  std::uint64_t n = text.size();
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  if (n >= 16) {
    head = load(p) ^ (load(p + 8) * 0x9e3779b97f4a7c15ULL);
    tail = load(p + n - 8) ^ (load(p + n - 16) * 0xc2b2ae3d27d4eb4fULL);
  } else if (n >= 8) {
    head = load(p);
    tail = load(p + n - 8);
  } else {
    for (std::uint64_t i = 0; i < n; ++i) head = (head << 8) | static_cast<unsigned char>(p[i]);
  }
  __extension__ using wide = unsigned __int128;
  wide mixed = static_cast<wide>(head ^ 0xa0761d6478bd642fULL) * (tail ^ n ^ 0xe7037ed1a0b428dbULL);
  return static_cast<std::size_t>(static_cast<std::uint64_t>(mixed) ^
                                  static_cast<std::uint64_t>(mixed >> 64));
}

// ASCII with no directive: such a text is its own output.
bool is_plain_text(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '~') return false;
  }
  return true;
}

}  // namespace

Module::ControlText& Module::control_slot(std::string_view text) {
  // Short texts are kept by their hash; of longer ones only the last, so
  // that many large texts cannot keep much memory alive.
  constexpr std::size_t k_max_hashed = 4096;
  return text.size() > k_max_hashed ? large_text_
                                    : control_texts_[control_text_hash(text) % control_texts_.size()];
}

Value Module::control_string(std::string_view text) {
  // The text of the last call, most often the same, is found without
  // hashing.
  ControlText* slot_of_last = last_control_text_;
  if (slot_of_last != nullptr && slot_of_last->text->size() == text.size() &&
      same_bytes(slot_of_last->text->data(), text.data(), text.size()) &&
      detail::as<detail::String>(slot_of_last->string)->version == slot_of_last->version) {
    return slot_of_last->string;
  }
  ControlText& slot = control_slot(text);
  if (slot.string.is_string() && *slot.text == text &&
      detail::as<detail::String>(slot.string)->version == slot.version) {
    last_control_text_ = &slot;
    return slot.string;
  }
  Value string = make_string(text);
  // A new text, not an assignment: a lazy output buffer may still hold
  // the old one.
  auto kept = std::make_shared<const std::string>(text);
  slot.string = std::move(string);
  slot.text = std::move(kept);
  slot.version = detail::as<detail::String>(slot.string)->version;
  slot.plain = is_plain_text(text);
  last_control_text_ = &slot;
  return slot.string;
}

Value Module::literal_control_string(std::string_view text) {
  LiteralText& slot = literal_slot(text);
  if (slot.data == text.data() && slot.size == text.size() && slot.string.is_string() &&
      detail::as<detail::String>(slot.string)->version == slot.version) {
    return slot.string;
  }
  slot.string = make_string(text);
  slot.data = text.data();
  slot.size = text.size();
  slot.version = detail::as<detail::String>(slot.string)->version;
  slot.plain = is_plain_text(text);
  return slot.string;
}

detail::String& Module::new_plan_output() {
  buffer_pending_ = false;
  Value& buffer = global_slot(Global::output_buffer);
  buffer = detail::new_string();
  return *detail::as<detail::String>(buffer);
}

void Module::reset_output_buffer() { set_global(Global::output_buffer, empty_buffer()); }

namespace {

// The globals a planned call reads nothing of but their being the built-ins.
constexpr Global k_planned_hooks[] = {
    Global::out_str,       Global::out_char,          Global::format_work, Global::obj_to_str_padded,
    Global::obj_to_string, Global::num_to_str_padded, Global::pad_str,     Global::char_to_string,
};

bool is_planned_hook(Global g) {
  for (Global h : k_planned_hooks) {
    if (h == g) return true;
  }
  return g == Global::custom_types;
}

}  // namespace

bool Module::compute_hooks_are_builtin() const noexcept {
  for (Global h : k_planned_hooks) {
    if (!holds_builtin(h)) return false;
  }
  return global(Global::custom_types).is_null();
}

void Module::set_global(Global g, Value v) {
  if (g == Global::args) args_pending_ = false;
  if (g == Global::error_continuation) escape_pending_ = false;
  if (g == Global::output_buffer) buffer_pending_ = false;
  global_slot(g) = std::move(v);
  if (is_planned_hook(g)) hooks_are_builtin_ = compute_hooks_are_builtin();
  if (is_planned_hook(g) || g == Global::format) update_planned_format_ready();
}

std::uint64_t Module::begin_call(std::span<const Value> args) {
  if (!call_in_progress()) {
    budget.runs = 0;
    budget.work = 0;
    budget.output = 0;
  }
  std::uint64_t call = open_escape();
  kept_ranges_count_ = 0;
  escape_pending_ = true;
  pending_escape_ = call;
  args_pending_ = true;
  pending_args_ = args;
  return call;
}

void Module::end_call(std::uint64_t call, std::span<const Value> args) {
  close_escape();
  // The call's argument list outlives the call as format:args: keep the
  // values, not the caller's span.
  if (args_pending_ && pending_args_.data() == args.data() && pending_args_.size() == args.size()) {
    last_args_.resize(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) last_args_[i] = args[i];
    pending_args_ = last_args_;
  }
  (void)call;
}

void Module::keep_ranges(std::span<const detail::RangeArg> ranges) {
  if (kept_ranges_.size() < ranges.size()) kept_ranges_.resize(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const detail::RangeArg& r = ranges[i];
    KeptRange& kept = kept_ranges_[i];
    std::size_t n = r.size * r.element_size;
    // A small range must not hold on to the memory of a large one.
    constexpr std::size_t k_max_kept_capacity = 65536;
    if (kept.bytes.capacity() > k_max_kept_capacity && kept.bytes.capacity() > 2 * n) kept.bytes = {};
    kept.bytes.resize(n);
    if (n != 0) std::memcpy(kept.bytes.data(), r.data, n);
    kept.range = r;
    kept.range.data = kept.bytes.data();
  }
  kept_ranges_count_ = ranges.size();
}

void Module::materialize(Global g) const {
  if (g == Global::output_buffer && buffer_pending_) {
    buffer_pending_ = false;
    globals_.slot(static_cast<std::size_t>(g)) = make_string(pending_buffer_.text);
    pending_buffer_ = KeptText{};
  } else if (g == Global::args && args_pending_) {
    args_pending_ = false;
    if (kept_ranges_count_ == 0) {
      globals_.slot(static_cast<std::size_t>(g)) = list(pending_args_);
    } else {
      std::vector<Value> items(pending_args_.begin(), pending_args_.end());
      for (std::size_t i = 0; i < kept_ranges_count_; ++i) {
        items[kept_ranges_[i].range.index] = kept_ranges_[i].range.to_list();
      }
      globals_.slot(static_cast<std::size_t>(g)) = list(items);
    }
  } else if (g == Global::error_continuation && escape_pending_) {
    escape_pending_ = false;
    globals_.slot(static_cast<std::size_t>(g)) = escape_procedure(pending_escape_);
  }
}

Value Module::call_args_value() const {
  materialize(Global::args);
  return global(Global::args);
}

Value Module::escape_value() const {
  materialize(Global::error_continuation);
  return global(Global::error_continuation);
}

}  // namespace tildefmt
