// The host procedures on strings, characters, symbols, lists and vectors.

#include <string>
#include <vector>

#include "runtime/chars.hpp"
#include "runtime/host_support.hpp"
#include "runtime/limits.hpp"
#include "runtime/list_walk.hpp"
#include "runtime/number.hpp"
#include "tildefmt/error.hpp"
#include "tildefmt/printer.hpp"

namespace tildefmt::host {

using detail::as;
using detail::Pair;
using detail::String;
using detail::Vector;

void type_error(const char* who, const char* what) { throw Error(std::string(who) + ": not a " + what); }

// The reference points into the object `v` holds, so it is good only while that object lives.
const String& string_arg(const char* who, const Value& v) {
  if (!v.is_string()) type_error(who, "string");
  return *as<String>(v);
}

char32_t char_arg(const char* who, const Value& v) {
  if (!v.is_char()) type_error(who, "character");
  return v.char_value();
}

// `limit` is inclusive. Callers pass size() for a boundary between elements and size() - 1 for an
// element: in a string of 3, substring accepts 3 while string-ref stops at 2. An integer for which
// exact_integer_value has no value counts as out of range.
std::size_t index_arg(const char* who, const Value& v, std::size_t limit) {
  if (!is_exact_integer(v)) throw Error(std::string(who) + ": index must be an exact integer");
  auto n = exact_integer_value(v);
  if (!n || *n < 0 || static_cast<std::uint64_t>(*n) > limit) {
    throw Error(std::string(who) + ": index out of range");
  }
  return static_cast<std::size_t>(*n);
}

// SIZE_MAX is the answer for something that is not a proper list, so it must be caught here before
// it is used as a length. Callers also use this check to know that a following walk over the pairs
// ends at the empty list.
std::size_t list_arg(const char* who, const Value& v) {
  std::size_t n = proper_list_length(v);
  if (n == SIZE_MAX) type_error(who, "proper list");
  return n;
}

// Two equal bignums can be separate objects, which identity alone would tell apart, so numbers are
// also compared with equal. Other values, such as strings with the same characters, get no second
// chance.
bool eqv(const Value& a, const Value& b) {
  return eq(a, b) || (a.is_number() && b.is_number() && equal(a, b));
}

namespace {

// Neither accessor checks its argument; callers test is_pair first. The result refers to the field
// inside the pair, not to a copy.
const Value& pair_car(const Value& p) { return as<Pair>(p)->car; }
const Value& pair_cdr(const Value& p) { return as<Pair>(p)->cdr; }

// A length for make-string or make-vector, refused before allocating when
// it is past `limit`.
std::size_t length_arg(const char* who, const Value& v, std::size_t limit, const char* unit) {
  // The sign is tested on the Value itself, before conversion, so a huge negative integer gets
  // this message and not the one about the limit.
  if (!is_exact_integer(v) || is_negative(v)) {
    throw Error(std::string(who) + ": length must be a non-negative exact integer");
  }
  auto n = exact_integer_value(v);
  if (!n || static_cast<std::uint64_t>(*n) > limit) {
    throw Error(std::string(who) + ": length " + number_to_text(v) + " exceeds the limit of " +
                std::to_string(limit) + " " + unit);
  }
  return static_cast<std::size_t>(*n);
}

// Needs from <= to <= s.size(): the subtraction is unsigned and would wrap to a huge length
// otherwise. Equal bounds give a fresh empty string.
Value copy_of(const String& s, std::size_t from, std::size_t to) {
  Value v = detail::new_string(to - from);
  as<String>(v)->append(s, from, to - from);
  return v;
}

// Works from the last item back, so each new pair can take the finished rest as its cdr. Items 1,
// 2 with tail (3) become (1 2 3), and no items give back `tail` itself.
Value from_items(const std::vector<Value>& items, Value tail) {
  for (auto it = items.rbegin(); it != items.rend(); ++it) tail = tildefmt::cons(*it, std::move(tail));
  return tail;
}

// The first tail of `list` whose car satisfies `match`, or #f.
template <typename Match>
Value find_tail(const char* who, const Value& x, const Value& list, Match match) {
  // The whole list is checked before the search, so an improper list is an error even if an early
  // element would match.
  list_arg(who, list);
  for (Value p = list; p.is_pair(); p = pair_cdr(p)) {
    // The result is the list's own pair, not a copy: searching (1 2 3) for 2 returns (2 3), and
    // changing it changes the list.
    if (match(x, pair_car(p))) return p;
  }
  return Value::boolean(false);
}

// The first pair of the association list `alist` whose car satisfies
// `match`, or #f.
template <typename Match>
Value find_entry(const char* who, const Value& x, const Value& alist, Match match) {
  list_arg(who, alist);
  for (Value p = alist; p.is_pair(); p = pair_cdr(p)) {
    const Value& entry = pair_car(p);
    // Entries are checked as the search reaches them. Looking up 1 in ((1 . a) 5) returns (1 . a)
    // without looking at the 5.
    if (!entry.is_pair()) throw Error(std::string(who) + ": not an association list");
    if (match(x, pair_car(entry))) return entry;
  }
  return Value::boolean(false);
}

}  // namespace

Value string_copy(HostEnv&, Args a) {
  const String& s = string_arg("string-copy", a[0]);
  // Both bounds are held to the length by index_arg, which leaves their order as the one thing to
  // test below.
  std::size_t from = a.size() > 1 ? index_arg("string-copy", a[1], s.size()) : 0;
  std::size_t to = a.size() > 2 ? index_arg("string-copy", a[2], s.size()) : s.size();
  if (from > to) throw Error("string-copy: index out of range");
  return copy_of(s, from, to);
}

Value string_append(HostEnv&, Args a) {
  std::size_t total = 0;
  // This pass checks the type of every argument as it adds up the lengths, so the second pass can
  // cast without a test, and the limit is applied before allocating.
  for (const Value& v : a) total += string_arg("string-append", v).size();
  if (total > limits::k_max_string_length) {
    throw Error("string-append: length " + std::to_string(total) + " exceeds the limit of " +
                std::to_string(limits::k_max_string_length) + " characters");
  }
  Value out = detail::new_string(total);
  for (const Value& v : a) as<String>(out)->append(*as<String>(v));
  return out;
}

Value substring(HostEnv&, Args a) {
  const String& s = string_arg("substring", a[0]);
  std::size_t from = index_arg("substring", a[1], s.size());
  std::size_t to = index_arg("substring", a[2], s.size());
  if (from > to) throw Error("substring: index out of range");
  return copy_of(s, from, to);
}

Value string_length(HostEnv&, Args a) {
  return integer(static_cast<std::int64_t>(string_arg("string-length", a[0]).size()));
}

Value string_ref(HostEnv&, Args a) {
  const String& s = string_arg("string-ref", a[0]);
  // Without this test, size() - 1 would wrap to the largest size_t and let any index through.
  if (s.size() == 0) throw Error("string-ref: index out of range");
  return Value::character(s.at(index_arg("string-ref", a[1], s.size() - 1)));
}

Value string_set(HostEnv&, Args a) {
  // Called for its check alone: string_arg returns a const reference, and the next line gets one
  // that can be written through.
  string_arg("string-set!", a[0]);
  String& s = *as<String>(a[0]);
  if (s.size() == 0) throw Error("string-set!: index out of range");
  std::size_t i = index_arg("string-set!", a[1], s.size() - 1);
  s.set(i, char_arg("string-set!", a[2]));
  return Value::unspecified();
}

Value make_string(HostEnv&, Args a) {
  // The limit is applied before the string is allocated or filled, so an oversized request costs
  // no memory.
  std::size_t n = length_arg("make-string", a[0], limits::k_max_string_length, "characters");
  char32_t fill = a.size() > 1 ? char_arg("make-string", a[1]) : U' ';
  Value out = detail::new_string(n);
  as<String>(out)->append_repeated(fill, n);
  return out;
}

Value string(HostEnv&, Args a) {
  Value out = detail::new_string(a.size());
  for (const Value& c : a) as<String>(out)->push_back(char_arg("string", c));
  return out;
}

Value string_equal(HostEnv&, Args a) {
  bool same = true;
  const String& first = string_arg("string=?", a[0]);
  for (std::size_t k = 1; k < a.size(); ++k) {
    const String& s = string_arg("string=?", a[k]);
    // After a mismatch the loop goes on to check the types of the remaining arguments, so
    // comparing "a", "b" and 5 is an error, not #f. A single string gives #t.
    if (!same) continue;
    if (s.size() != first.size()) {
      same = false;
      continue;
    }
    for (std::size_t i = 0; i < s.size() && same; ++i) same = s.at(i) == first.at(i);
  }
  return Value::boolean(same);
}

Value string_to_list(HostEnv&, Args a) {
  const String& s = string_arg("string->list", a[0]);
  Value out = Value::null();
  // Runs from the last character so that each cons goes in front. The test compares before it
  // decrements, so an empty string skips the loop and the unsigned index does not wrap inside it.
  for (std::size_t i = s.size(); i-- > 0;) out = tildefmt::cons(Value::character(s.at(i)), std::move(out));
  return out;
}

Value list_to_string(HostEnv&, Args a) {
  // The list is checked and measured in one go; its elements are checked as characters while they
  // are appended.
  Value out = detail::new_string(list_arg("list->string", a[0]));
  for (Value p = a[0]; p.is_pair(); p = pair_cdr(p))
    as<String>(out)->push_back(char_arg("list->string", pair_car(p)));
  return out;
}

Value symbol_to_string(HostEnv&, Args a) {
  if (!a[0].is_symbol()) type_error("symbol->string", "symbol");
  return tildefmt::make_string(as<detail::Symbol>(a[0])->name);
}

Value string_to_symbol(HostEnv&, Args a) { return symbol(string_arg("string->symbol", a[0]).to_utf8()); }

Value char_to_integer(HostEnv&, Args a) { return integer(char_arg("char->integer", a[0])); }

Value integer_to_char(HostEnv&, Args a) {
  auto code = exact_integer_value(a[0]);
  // Surrogate codes, 0xD800 to 0xDFFF, are refused along with anything past 0x10FFFF, so 0xD7FF
  // and 0xE000 are the nearest accepted neighbours of the gap.
  if (code && *code >= 0 && *code <= 0x10FFFF && !(*code >= 0xD800 && *code <= 0xDFFF)) {
    return Value::character(static_cast<char32_t>(*code));
  }
  std::string shown = a[0].is_number() ? number_to_text(a[0]) : write_string(a[0]);
  throw Error("integer->char: not a valid character code: " + shown);
}

Value char_upcase(HostEnv&, Args a) {
  return Value::character(tildefmt::char_upcase(char_arg("char-upcase", a[0])));
}

Value char_downcase(HostEnv&, Args a) {
  return Value::character(tildefmt::char_downcase(char_arg("char-downcase", a[0])));
}

Value char_alphabetic(HostEnv&, Args a) {
  return Value::boolean(tildefmt::char_alphabetic(char_arg("char-alphabetic?", a[0])));
}

Value char_numeric(HostEnv&, Args a) {
  return Value::boolean(tildefmt::char_numeric(char_arg("char-numeric?", a[0])));
}

Value char_whitespace(HostEnv&, Args a) {
  return Value::boolean(tildefmt::char_whitespace(char_arg("char-whitespace?", a[0])));
}

Value char_equal(HostEnv&, Args a) {
  bool same = true;
  char32_t first = char_arg("char=?", a[0]);
  // char_arg stands left of && so that it runs for each argument; with `same` first, a mismatch
  // would skip the type checks of the rest.
  for (std::size_t k = 1; k < a.size(); ++k) same = (char_arg("char=?", a[k]) == first) && same;
  return Value::boolean(same);
}

Value list(HostEnv&, Args a) { return tildefmt::list(a); }

Value cons(HostEnv&, Args a) { return tildefmt::cons(a[0], a[1]); }

Value car(HostEnv&, Args a) { return tildefmt::car(a[0]); }

Value cdr(HostEnv&, Args a) { return tildefmt::cdr(a[0]); }

Value set_car(HostEnv&, Args a) {
  tildefmt::set_car(a[0], a[1]);
  return Value::unspecified();
}

Value set_cdr(HostEnv&, Args a) {
  tildefmt::set_cdr(a[0], a[1]);
  return Value::unspecified();
}

Value length(HostEnv&, Args a) { return integer(static_cast<std::int64_t>(list_arg("length", a[0]))); }

Value list_tail(HostEnv&, Args a) {
  // SIZE_MAX sets no useful bound here, since the length is not known yet; the walk itself finds
  // an index past the end.
  std::size_t k = index_arg("list-tail", a[1], SIZE_MAX);
  Value p = a[0];
  for (std::size_t i = 0; i < k; ++i) {
    // Tested before each step, not after the last, so k may equal the length: (1 2) with k = 2
    // gives the empty list.
    if (!p.is_pair()) throw Error("list-tail: index out of range");
    p = pair_cdr(p);
  }
  return p;
}

Value list_ref(HostEnv&, Args a) {
  std::size_t k = index_arg("list-ref", a[1], SIZE_MAX);
  Value p = a[0];
  for (std::size_t i = 0; i < k && p.is_pair(); ++i) p = pair_cdr(p);
  // Covers both a walk that stopped early and one that ended just past the last pair: (1 2) with k
  // = 2 fails here, though list-tail accepts it.
  if (!p.is_pair()) throw Error("list-ref: index out of range");
  return pair_car(p);
}

Value append(HostEnv&, Args a) {
  if (a.empty()) return Value::null();
  // Every list but the last is copied; the last is shared as the tail.
  std::vector<Value> items;
  for (std::size_t k = 0; k + 1 < a.size(); ++k) {
    list_arg("append", a[k]);
    for (Value p = a[k]; p.is_pair(); p = pair_cdr(p)) items.push_back(pair_car(p));
  }
  // The last argument is not checked, so it may be any value: (1) and 2 give (1 . 2). With one
  // argument there are no items, and that argument itself is returned.
  return from_items(items, a.back());
}

Value reverse(HostEnv&, Args a) {
  list_arg("reverse", a[0]);
  Value out = Value::null();
  // Consing in walking order puts each element before the earlier ones, which is what turns the
  // list round; the argument's own pairs are left unchanged.
  for (Value p = a[0]; p.is_pair(); p = pair_cdr(p)) out = tildefmt::cons(pair_car(p), std::move(out));
  return out;
}

// These six differ in the test alone: identity, identity or numeric equality, and equal. The mem
// procedures return a tail, the ass procedures an entry.
Value memq(HostEnv&, Args a) { return find_tail("memq", a[0], a[1], eq); }
Value memv(HostEnv&, Args a) { return find_tail("memv", a[0], a[1], eqv); }
Value member(HostEnv&, Args a) { return find_tail("member", a[0], a[1], tildefmt::equal); }
Value assq(HostEnv&, Args a) { return find_entry("assq", a[0], a[1], eq); }
Value assv(HostEnv&, Args a) { return find_entry("assv", a[0], a[1], eqv); }
Value assoc(HostEnv&, Args a) { return find_entry("assoc", a[0], a[1], tildefmt::equal); }

Value vector(HostEnv&, Args a) { return tildefmt::vector(a); }

Value make_vector(HostEnv&, Args a) {
  std::size_t n = length_arg("make-vector", a[0], limits::k_max_vector_length, "elements");
  Value fill = a.size() > 1 ? a[1] : Value::boolean(false);
  // The slots all get the same Value, so a pair or string used as the fill is one shared object,
  // and changing it shows in every slot.
  return detail::make_object<Vector>(std::vector<Value>(n, fill));
}

namespace {

// Hands out the vector's own storage, so vector-set! writes through the reference and the others
// read without copying.
std::vector<Value>& vector_items(const char* who, const Value& v) {
  if (!v.is_vector()) type_error(who, "vector");
  return as<Vector>(v)->items;
}

}  // namespace

Value vector_ref(HostEnv&, Args a) {
  auto& items = vector_items("vector-ref", a[0]);
  // As for strings, an empty vector has to be refused before size() - 1 is computed.
  if (items.empty()) throw Error("vector-ref: index out of range");
  return items[index_arg("vector-ref", a[1], items.size() - 1)];
}

Value vector_set(HostEnv&, Args a) {
  auto& items = vector_items("vector-set!", a[0]);
  if (items.empty()) throw Error("vector-set!: index out of range");
  items[index_arg("vector-set!", a[1], items.size() - 1)] = a[2];
  return Value::unspecified();
}

Value vector_length(HostEnv&, Args a) {
  return integer(static_cast<std::int64_t>(vector_items("vector-length", a[0]).size()));
}

Value vector_to_list(HostEnv&, Args a) {
  auto& items = vector_items("vector->list", a[0]);
  std::size_t from = a.size() > 1 ? index_arg("vector->list", a[1], items.size()) : 0;
  std::size_t to = a.size() > 2 ? index_arg("vector->list", a[2], items.size()) : items.size();
  if (from > to) throw Error("vector->list: index out of range");
  Value out = Value::null();
  // Stops after index `from`, even when that is 0, and conses from the back: items a, b, c with
  // from = 1 and to = 3 add c, then b, giving (b c).
  for (std::size_t i = to; i-- > from;) out = tildefmt::cons(items[i], std::move(out));
  return out;
}

Value list_to_vector(HostEnv&, Args a) {
  std::vector<Value> items;
  // list_arg does two jobs: it rejects an improper list before anything is copied, and its length
  // lets the items be added without regrowing.
  items.reserve(list_arg("list->vector", a[0]));
  for (Value p = a[0]; p.is_pair(); p = pair_cdr(p)) items.push_back(pair_car(p));
  return detail::make_object<Vector>(std::move(items));
}

}  // namespace tildefmt::host
