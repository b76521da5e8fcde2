#include "cli/record.hpp"

#include <regex>
#include <string>

#include "cli/plain_integer.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt::cli {

namespace {

// The reader takes exactly one datum, so a record is read as the body of a
// list: "(", newline, the record, newline, ")". The newline after the
// record ends a trailing `;` comment.
std::string wrapped(std::string_view line, bool closed) {
  std::string text;
  text.reserve(line.size() + 4);
  text.append("(\n");
  text.append(line);
  if (closed) text.append("\n)");
  return text;
}

struct ReaderPosition {
  std::string head;  // the message without its position
  unsigned long line = 0;
  std::string column;
};

// The reader names a position as "at line L, column C" of the text it was
// given; the record stands alone on line 2 of it.
ReaderPosition reader_position(const std::string& message) {
  static const std::regex k_position(" at line ([0-9]+), column ([0-9]+)$");
  std::smatch m;
  if (!std::regex_search(message, m, k_position)) return {message, 0, ""};
  return {message.substr(0, static_cast<std::size_t>(m.position(0))), std::stoul(m[1].str()), m[2].str()};
}

// A ')' too many in the record closes the wrapping list early. Reading
// the wrapper with the record cut after p bytes then ends the list and,
// past the ')', gives "more than one datum" or succeeds; before it, the
// list is still open and the read fails otherwise. The first p that does
// not fail that way is one past the ')'.
std::size_t early_close(std::string_view line) {
  auto closed_by = [&](std::size_t p) {
    try {
      read(wrapped(line.substr(0, p), false));
      return true;
    } catch (const Error& e) {
      return std::string_view(e.what()).starts_with("read: more than one datum");
    }
  };
  std::size_t lo = 0;
  std::size_t hi = line.size();
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (closed_by(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

std::string column_of(std::string_view line, std::size_t bytes) {
  std::size_t column = 1;
  for (std::size_t i = 0; i < bytes && i < line.size(); ++i) {
    column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
  }
  return std::to_string(column);
}

// The reader's message for the record, with the position as a column of the
// record. Errors that the wrapping list turned into errors about itself are
// found again in the record.
std::string record_message(std::string_view line, const std::string& message) {
  const ReaderPosition p = reader_position(message);
  if (p.line == 0) return message;
  if (p.line == 3 || p.head.starts_with("read: more than one datum")) {
    const std::size_t after = early_close(line);
    if (after > 0) return "read: unexpected ) at column " + column_of(line, after - 1);
  }
  if (p.line == 1 && p.head.starts_with("read: unterminated")) {
    // The wrapper's ')' closed a list of the record; without it the reader
    // names the innermost list still open, which is the record's.
    try {
      read(wrapped(line, false));
    } catch (const Error& e) {
      const ReaderPosition inner = reader_position(e.what());
      if (inner.line == 2) return inner.head + " at column " + inner.column;
    }
  }
  return p.line == 2 ? p.head + " at column " + p.column : p.head;
}

// A line of plain integers separated by spaces and tabs, the commonest
// record, read without the reader: false (with `data` cleared) for any
// other line.
bool plain_integers(std::string_view line, std::vector<Value>& data) {
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return true;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    const auto n = plain_integer(line.substr(i, end - i));
    if (!n) {
      data.clear();
      return false;
    }
    data.push_back(integer(*n));
    i = end;
  }
}

}  // namespace

std::vector<Value> read_record(std::string_view line) {
  std::vector<Value> data;
  if (plain_integers(line, data)) return data;
  Value items;
  try {
    items = read(wrapped(line, true));
  } catch (const Error& e) {
    throw Error(record_message(line, e.what()));
  }
  // Walk by reference: `items` keeps every pair alive.
  const Value* p = &items;
  for (; p->is_pair(); p = &cdr(*p)) data.push_back(car(*p));
  // A dot at the top of the line would make the wrapper an improper list.
  if (!p->is_null()) throw Error("read: unexpected '.' outside a list");
  return data;
}

}  // namespace tildefmt::cli
