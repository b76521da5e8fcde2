#pragma once

// Which pairs and vectors of a datum need a datum label (#0=) so that
// writing it ends: exactly the objects that close a cycle on the order in
// which the printers walk (car before cdr, vector items in order).

#include <cstddef>
#include <string>
#include <unordered_map>

#include "tildefmt/value.hpp"

namespace tildefmt::detail {

class DatumLabels {
 public:
  bool empty() const noexcept { return numbers_.empty(); }
  bool needs_label(const Value& v) const {
    return !numbers_.empty() && v.is_heap() && numbers_.contains(v.object());
  }
  // Appends "#n=" the first time `v` is met (numbering in order of
  // appearance) and answers true; appends "#n#" afterwards and answers
  // false, since the datum is then only referred to.
  bool append_label(std::string& out, const Value& v);

  void mark(const Value& v) { numbers_.try_emplace(v.object(), k_unnumbered); }

 private:
  static constexpr std::size_t k_unnumbered = static_cast<std::size_t>(-1);
  std::unordered_map<const Object*, std::size_t> numbers_;
  std::size_t next_ = 0;
};

/// The labels needed to write `v`; empty for data without cycles.
///
///   Value x = list({integer(1)}); set_cdr(x, x);
///   find_datum_labels(x).needs_label(x);  // true
DatumLabels find_datum_labels(const Value& v);

}  // namespace tildefmt::detail
