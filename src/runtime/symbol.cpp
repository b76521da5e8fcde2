#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/object.hpp"
#include "runtime/utf8.hpp"

namespace tildefmt {

namespace {

// The one process-wide table: symbols are interned once and live as long as
// the process, so every Runtime and thread sees the same objects.
struct SymbolTable {
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<detail::Symbol>> symbols;
};

SymbolTable& table() {
  static SymbolTable t;
  return t;
}

}  // namespace

Value symbol(std::string_view name) {
  utf8_decode(name, [](char32_t) {});
  SymbolTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.symbols.find(std::string(name));
  if (it == t.symbols.end()) {
    auto sym = std::make_unique<detail::Symbol>(std::string(name));
    sym->immortal = true;
    it = t.symbols.emplace(std::string(name), std::move(sym)).first;
  }
  return Value::share(it->second.get());
}

}  // namespace tildefmt
