/*
 * Keeps slots_, names_ and index_ in step: a name's position in both vectors is the number index_
 * holds for it.
 */
#include "runtime/global_table.hpp"

#include <utility>

namespace tildefmt {

std::size_t GlobalTable::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? k_none : it->second;
}

// The name must be new: emplace would keep an old index, leaving the new slot unreachable by name.
std::size_t GlobalTable::add(std::string_view name, Value v) {
  std::string key(name);
  slots_.push_back(std::move(v));
  names_.push_back(key);
  index_.emplace(std::move(key), slots_.size() - 1);
  return slots_.size() - 1;
}

void GlobalTable::reserve(std::size_t count) {
  slots_.reserve(count);
  names_.reserve(count);
  index_.reserve(count);
}

}  // namespace tildefmt
