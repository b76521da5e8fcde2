#pragma once

// The table of global variables: names, each bound to a slot found by name
// (hashing) or by index. Slots are never removed, so an index stays valid
// for the table's life.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/same_bytes.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt {

class GlobalTable {
 public:
  static constexpr std::size_t k_none = static_cast<std::size_t>(-1);

  // The index of `name`, or k_none.
  std::size_t find(std::string_view name) const;
  // A name found again and again (programs call `format` again and again)
  // is kept, when short, so that it is found again without hashing:
  // whether `name` is the kept one, its index, and keeping a name.
  bool is_kept(std::string_view name) const noexcept {
    return name.size() == kept_size_ && same_bytes(name.data(), kept_name_, name.size());
  }
  std::size_t kept_index() const noexcept { return kept_index_; }
  void keep(std::string_view name, std::size_t index) const noexcept {
    if (name.size() > k_kept_name) return;
    name.copy(kept_name_, name.size());
    kept_size_ = name.size();
    kept_index_ = index;
  }
  // Binds a name that is not in the table yet to a new slot; returns its
  // index.
  std::size_t add(std::string_view name, Value v);
  // Makes room for `count` names, so filling a new table grows nothing.
  void reserve(std::size_t count);

  Value& slot(std::size_t index) noexcept { return slots_[index]; }
  const Value& slot(std::size_t index) const noexcept { return slots_[index]; }
  Value* slots() noexcept { return slots_.data(); }
  std::size_t size() const noexcept { return slots_.size(); }
  // The names, in the order they were added.
  const std::vector<std::string>& names() const noexcept { return names_; }

 private:
  std::vector<Value> slots_;
  std::vector<std::string> names_;
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
  // The kept name, here rather than in the table's key so that finding it
  // again reads no other memory.
  static constexpr std::size_t k_kept_name = 16;
  mutable char kept_name_[k_kept_name] = {};
  mutable std::size_t kept_size_ = k_kept_name + 1;  // none kept
  mutable std::size_t kept_index_ = 0;
};

}  // namespace tildefmt
