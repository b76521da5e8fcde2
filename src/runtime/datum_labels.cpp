/*
 * Marks the containers that close a cycle without numbering them; append_label gives out numbers
 * as they are first met, so labels count from 0 in order of appearance.
 */
#include "runtime/datum_labels.hpp"

#include <cstdint>

#include "runtime/back_edges.hpp"
#include "runtime/number.hpp"

namespace tildefmt::detail {

bool DatumLabels::append_label(std::string& out, const Value& v) {
  // Throws std::out_of_range for an unmarked value, so needs_label has to hold first.
  std::size_t& n = numbers_.at(v.object());
  bool first = n == k_unnumbered;
  if (first) n = next_++;
  out += '#';
  append_fixnum_text(out, static_cast<std::int64_t>(n));
  out += first ? '=' : '#';
  return first;
}

DatumLabels find_datum_labels(const Value& root) {
  DatumLabels labels;
  for_each_back_edge(root, [&labels](const Value& target) { labels.mark(target); });
  return labels;
}

}  // namespace tildefmt::detail
