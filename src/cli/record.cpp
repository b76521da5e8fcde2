#include "cli/record.hpp"

#include <string>

#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt::cli {

std::vector<Value> read_record(std::string_view line) {
  // The reader takes exactly one datum, so the line is read as the body of
  // a list. The newline ends a trailing `;` comment before the closing
  // parenthesis.
  std::string wrapped;
  wrapped.reserve(line.size() + 3);
  wrapped.push_back('(');
  wrapped.append(line);
  wrapped.append("\n)");
  Value items = read(wrapped);
  std::vector<Value> data;
  // Walk by reference: `items` keeps every pair alive.
  const Value* p = &items;
  for (; p->is_pair(); p = &cdr(*p)) data.push_back(car(*p));
  // A dot at the top of the line would make the wrapper an improper list.
  if (!p->is_null()) throw Error("read: unexpected '.' outside a list");
  return data;
}

}  // namespace tildefmt::cli
