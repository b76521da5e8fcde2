#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/object.hpp"
#include "runtime/utf8.hpp"

namespace tildefmt {

namespace {

// The one process-wide table of live symbols, keyed by each symbol's own
// name. It holds no reference: a symbol is freed when the last Value
// holding it goes, on whichever thread that happens, and leaves the table
// then. A lookup that meets a symbol whose count already reached zero
// (its last holder is on the way to freeing it) makes a fresh one, so the
// dying object is never handed out again.
struct SymbolTable {
  std::mutex mutex;
  std::unordered_map<std::string_view, detail::Symbol*> symbols;
};

// The table is never destroyed: static Values elsewhere may let go of
// symbols while the process exits, and the permanent symbols it alone
// holds must stay reachable to the end.
SymbolTable& table() {
  union Kept {
    SymbolTable table;
    Kept() : table() {}
    ~Kept() {}
  };
  static Kept kept;
  return kept.table;
}

std::atomic_ref<std::uint32_t> count_of(detail::Object* o) noexcept { return std::atomic_ref(o->refcount); }

// Adds a reference unless the count is already zero.
bool retain_if_alive(detail::Object* o) noexcept {
  auto count = count_of(o);
  std::uint32_t n = count.load(std::memory_order_relaxed);
  while (n != 0) {
    if (count.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

}  // namespace

namespace detail {

void retain_atomic(Object* object) noexcept { count_of(object).fetch_add(1, std::memory_order_relaxed); }

void release_atomic(Object* object) noexcept {
  if (count_of(object).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::unique_ptr<Symbol> dead(static_cast<Symbol*>(object));
  SymbolTable& t = table();
  std::lock_guard lock(t.mutex);
  // A lookup may already have put a fresh symbol of the same name in place.
  auto it = t.symbols.find(dead->name);
  if (it != t.symbols.end() && it->second == dead.get()) t.symbols.erase(it);
}

Value permanent_symbol(std::string_view name) {
  Value v = symbol(name);
  Object* o = v.object();
  SymbolTable& t = table();
  std::lock_guard lock(t.mutex);
  if (__atomic_load_n(&o->atomic_count, __ATOMIC_RELAXED)) {
    // A count that is never given back: a holder that read the flag before
    // it changes and releases by the count can then never free the symbol.
    retain_atomic(o);
    __atomic_store_n(&o->atomic_count, false, __ATOMIC_RELAXED);
  }
  return v;
}

std::size_t live_symbol_count() {
  SymbolTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.symbols.size();
}

}  // namespace detail

Value symbol(std::string_view name) {
  utf8_decode(name, [](char32_t) {});
  SymbolTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.symbols.find(name);
  if (it != t.symbols.end()) {
    // A permanent symbol is not counted; the flag changes only under the lock.
    if (!__atomic_load_n(&it->second->atomic_count, __ATOMIC_RELAXED)) return Value::adopt(it->second);
    if (retain_if_alive(it->second)) return Value::adopt(it->second);
    t.symbols.erase(it);
  }
  auto sym = std::make_unique<detail::Symbol>(std::string(name));
  sym->immortal = true;
  sym->atomic_count = true;
  t.symbols.emplace(sym->name, sym.get());
  return Value::adopt(sym.release());
}

}  // namespace tildefmt
