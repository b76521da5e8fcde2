/*
 * Builds the inputs that the benchmarks format and the plain C++ counterparts from which expected
 * texts are made. Several builders work in pairs that must agree: the Value goes to the formatter
 * as an argument, while the matching vector, digit string or Record list lets other code produce
 * the same text. Contents depend on sizes and indexes alone, so two calls with the same size give
 * equal data. describe_mismatch turns two differing texts into a single line for a report.
 */
#include "bench_support.hpp"

#include <gmp.h>

#include <algorithm>

#include "runtime/object.hpp"

namespace tildefmt::bench {

Runtime quiet_runtime() {
  Runtime rt;
  rt.set_current_error_port(open_output_string());
  return rt;
}

std::vector<Value> format_args(std::string_view control, std::vector<Value> args) {
  // The leading #f makes `format` return its text as a string, which callers then measure or
  // compare.
  std::vector<Value> all{Value::boolean(false), make_string(control)};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

Value integer_list(std::size_t n) {
  Value list = Value::null();
  // Consing from the last element yields ascending order: n = 3 adds 2, 1, then 0. The test runs
  // before the decrement, so the unsigned index ends the loop cleanly, also for n = 0.
  for (std::size_t i = n; i-- > 0;) list = cons(integer(static_cast<std::int64_t>(i)), std::move(list));
  return list;
}

std::vector<int> integers(std::size_t n) {
  std::vector<int> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<int>(i);
  return v;
}

Value nested_list(std::size_t n) {
  constexpr std::size_t k_group = 10;
  Value text = make_string("text");
  Value sym = symbol("sym");
  std::vector<Value> groups;
  groups.reserve(n / k_group + 1);
  // n = 25 gives groups of 10, 10 and 5; the short last group ends before positions 8 and 9, so it
  // holds only integers.
  for (std::size_t start = 0; start < n; start += k_group) {
    std::size_t size = std::min(k_group, n - start);
    std::vector<Value> items;
    items.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      if (i == 8) {
        items.push_back(text);
      } else if (i == 9) {
        items.push_back(sym);
      } else {
        items.push_back(integer(static_cast<std::int64_t>(start + i)));
      }
    }
    groups.push_back(list(items));
  }
  return list(groups);
}

std::string lower_text(std::size_t n) {
  // The trailing blank separates repeated copies. The last copy is cut to the bytes still missing,
  // even inside a word: n = 60 gives the 55-byte phrase plus "lorem".
  static constexpr std::string_view k_words = "lorem ipsum dolor sit amet consectetur adipiscing elit ";
  std::string s;
  s.reserve(n);
  while (s.size() < n) s.append(k_words.substr(0, std::min(k_words.size(), n - s.size())));
  return s;
}

// Breaks overwrite bytes and are not inserted, so the length stays n.
std::string literal_text(std::size_t n) {
  std::string s = lower_text(n);
  // Line breaks every 64 bytes make the text look like a real template.
  for (std::size_t i = 63; i < n; i += 64) s[i] = '\n';
  return s;
}

std::string big_integer_digits(std::size_t digits) {
  std::string s(digits, '0');
  // Digits run 1, 8, 6, 4, 2, 9, 7, 5, 3 and repeat. None is 0, so the number has no leading zero
  // and keeps its full length.
  for (std::size_t i = 0; i < digits; ++i) s[i] = static_cast<char>('1' + (i * 7) % 9);
  return s;
}

Value big_integer(std::size_t digits) {
  // The longest case here, the 19-digit 1864297531864297531, still fits a signed 64-bit integer.
  // Zero digits would make std::stoll throw on the empty text.
  if (digits < 20) return integer(std::stoll(big_integer_digits(digits)));
  // Twenty digits and more never fit a fixnum, so the bignum is already in
  // normal form.
  Value v = detail::make_object<detail::Bignum>();
  mpz_set_str(detail::as<detail::Bignum>(v)->z, big_integer_digits(digits).c_str(), 10);
  return v;
}

std::string group_thousands(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits left, this one included, are a multiple of three: "1234567"
    // gets them at i = 1 and i = 4. The i > 0 test keeps "123" from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::vector<Record> records(std::size_t n) {
  std::vector<Record> rs;
  rs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Quantities stay below 100000, and in_stock is false exactly for tier 0. Record 4 is
    // "item-4", 31676, true, tier 1.
    rs.push_back(Record{"item-" + std::to_string(i), static_cast<int>((i * 7919) % 100000), i % 3 != 0,
                        static_cast<int>(i % 3)});
  }
  return rs;
}

Value records_list(const std::vector<Record>& rs) {
  // Four values per record, in the order the report's control string consumes them.
  std::vector<Value> items;
  items.reserve(rs.size() * 4);
  for (const Record& r : rs) {
    items.push_back(make_string(r.name));
    items.push_back(integer(r.quantity));
    items.push_back(Value::boolean(r.in_stock));
    items.push_back(integer(r.tier));
  }
  return list(items);
}

std::string describe_mismatch(std::string_view got, std::string_view expected) {
  // If one text is a prefix of the other, the scan stops at the shorter length and that side's
  // excerpt is empty.
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  // Control characters are shown escaped so the row stays on one line.
  auto excerpt = [at](std::string_view s) {
    std::string out;
    for (char c : s.substr(at, 24)) {
      if (c == '\n') {
        out += "\\n";
      } else if (static_cast<unsigned char>(c) < 0x20) {
        out += '?';
      } else {
        out.push_back(c);
      }
    }
    return out;
  };
  return "output differs at byte " + std::to_string(at) + " (length " + std::to_string(got.size()) +
         ", expected " + std::to_string(expected.size()) + "): got \"" + excerpt(got) + "\", expected \"" +
         excerpt(expected) + "\"";
}

}  // namespace tildefmt::bench
