#include "cli/record.hpp"

#include <regex>
#include <string>

#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt::cli {

namespace {

// The reader names a position as "at line L, column C" of the text it was
// given. The record stands alone on line 2 of that text, so its columns are
// the record's own; lines 1 and 3 hold only the wrapping parentheses, and a
// position there says nothing about the record.
std::string record_message(const std::string& message) {
  static const std::regex k_position(" at line ([0-9]+), column ([0-9]+)$");
  std::smatch m;
  if (!std::regex_search(message, m, k_position)) return message;
  std::string head = message.substr(0, static_cast<std::size_t>(m.position(0)));
  return m[1] == "2" ? head + " at column " + m[2].str() : head;
}

}  // namespace

std::vector<Value> read_record(std::string_view line) {
  // The reader takes exactly one datum, so the line is read as the body of
  // a list. The newline after the record ends a trailing `;` comment.
  std::string wrapped;
  wrapped.reserve(line.size() + 4);
  wrapped.append("(\n");
  wrapped.append(line);
  wrapped.append("\n)");
  Value items;
  try {
    items = read(wrapped);
  } catch (const Error& e) {
    throw Error(record_message(e.what()));
  }
  std::vector<Value> data;
  // Walk by reference: `items` keeps every pair alive.
  const Value* p = &items;
  for (; p->is_pair(); p = &cdr(*p)) data.push_back(car(*p));
  // A dot at the top of the line would make the wrapper an improper list.
  if (!p->is_null()) throw Error("read: unexpected '.' outside a list");
  return data;
}

}  // namespace tildefmt::cli
