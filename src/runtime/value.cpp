/*
 * Frees dead objects, grows and re-encodes text, and builds, inspects and compares values. Strings
 * keep one Latin-1 byte per character until one above 255 arrives; widen() then moves them to wide
 * storage, so the code that adds or changes characters branches on is_wide. destroy() and equal()
 * walk nested pairs and vectors with explicit work lists instead of recursion, so deep nesting
 * there costs heap memory rather than C++ stack. The accessors check the type before they reach
 * into an object with as<T>.
 */
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "runtime/object.hpp"
#include "runtime/port.hpp"
#include "runtime/utf8.hpp"
#include "tildefmt/error.hpp"

namespace tildefmt {
namespace detail {

namespace {

// Work list for destroy(): the common case (a chain of pairs) uses only
// `next`; the vector grows only when an object owns several dead children.
struct DeadObjects {
  Object* next = nullptr;
  std::vector<Object*> more;

  // Takes over the reference held in `v`. The slot is detached first, so freeing its owner later
  // does not release the child a second time.
  void drop(Value& v) noexcept {
    if (!v.is_heap()) return;
    Object* o = v.object();
    v.detach();
    // Immortal objects bypass the plain count: with atomic_count set they are released atomically,
    // without it they are not counted at all.
    if (o->immortal) {
      if (__atomic_load_n(&o->atomic_count, __ATOMIC_RELAXED)) release_atomic(o);
      return;
    }
    if (--o->refcount != 0) return;
    if (next == nullptr) {
      next = o;
    } else {
      more.push_back(o);
    }
  }
  // Clearing `next` lets the following drop() use the slot again, which is what keeps a plain list
  // out of the vector.
  Object* pop() noexcept {
    Object* o = next;
    if (o != nullptr) {
      next = nullptr;
      return o;
    }
    if (more.empty()) return nullptr;
    o = more.back();
    more.pop_back();
    return o;
  }
};

// Deletes through the concrete type so that T's destructor runs; the caller must pick the T that
// matches the object's kind.
template <typename T>
void free_object(Object* o) noexcept {
  std::unique_ptr<T> owner(static_cast<T*>(o));
}

}  // namespace

// Expects an object whose last reference is already gone: its own count is not looked at, only
// those of its children.
void destroy(Object* object) noexcept {
  DeadObjects dead;
  dead.next = object;
  while (Object* o = dead.pop()) {
    switch (o->kind) {
      case ObjectKind::pair: {
        auto* p = static_cast<Pair*>(o);
        // Both slots are emptied before the pair is freed, since drop() reads and changes memory
        // inside it.
        dead.drop(p->car);
        dead.drop(p->cdr);
        free_object<Pair>(o);
        break;
      }
      case ObjectKind::vector: {
        auto* v = static_cast<Vector*>(o);
        for (Value& item : v->items) dead.drop(item);
        free_object<Vector>(o);
        break;
      }
      case ObjectKind::string: free_object<String>(o); break;
      case ObjectKind::symbol: free_object<Symbol>(o); break;
      case ObjectKind::bignum: free_object<Bignum>(o); break;
      case ObjectKind::ratnum: free_object<Ratnum>(o); break;
      case ObjectKind::flonum: free_object<Flonum>(o); break;
      case ObjectKind::procedure: free_object<Procedure>(o); break;
      case ObjectKind::port: free_object<Port>(o); break;
    }
  }
}

void String::widen() {
  if (is_wide) return;
  // Reserving by capacity carries over room the caller asked for earlier. If this throws, the
  // string is still intact and narrow.
  wide.reserve(narrow.capacity());
  // Read as unsigned, or byte 0xE9 would be sign-extended instead of becoming U+00E9.
  for (unsigned char b : narrow) wide.push_back(b);
  std::string().swap(narrow);
  is_wide = true;
}

// Raises `version` on every call, even if the same character is written; the appending methods
// leave it alone. `i` must be below size().
void String::set(std::size_t i, char32_t c) {
  ++version;
  if (!is_wide && c > 0xFF) widen();
  if (is_wide) {
    wide[i] = c;
  } else {
    narrow[i] = static_cast<char>(c);
  }
}

namespace {

// Makes room for `n` more characters. Small strings grow as the library
// grows them (doubling); from 1 MiB on they grow by three quarters instead,
// so the old and the new storage together stay under 2.75 times the text
// while a long output grows, for a third more copying than doubling.
template <typename Storage>
[[gnu::noinline]] void grow_large(Storage& s, std::size_t n) {
  Storage bigger;
  // A full capacity of 1,048,576 grows by 786,432 to 1,835,008, unless the request itself needs
  // more.
  bigger.reserve(std::max(s.size() + n, s.capacity() + s.capacity() / 4 * 3));
  bigger.append(s);
  s.swap(bigger);
}

template <typename Storage>
inline void make_room(Storage& s, std::size_t n) {
  constexpr std::size_t k_large = std::size_t{1} << 20;
  // Steps in only for large storage that is too full: with 6 places free, n = 6 changes nothing
  // and n = 10 grows it. Smaller strings are left to the library.
  if (s.capacity() - s.size() < n && s.capacity() >= k_large) grow_large(s, n);
}

}  // namespace

void String::push_back(char32_t c) {
  if (!is_wide && c > 0xFF) widen();
  if (is_wide) {
    make_room(wide, 1);
    wide.push_back(c);
  } else {
    make_room(narrow, 1);
    narrow.push_back(static_cast<char>(c));
  }
}

void String::append(const String& other, std::size_t from, std::size_t count) {
  if (count == 0) return;
  if (!other.is_wide) {
    if (is_wide) {
      make_room(wide, count);
      for (std::size_t i = 0; i < count; ++i)
        wide.push_back(static_cast<unsigned char>(other.narrow[from + i]));
    } else {
      make_room(narrow, count);
      // The pointer is taken after make_room(), which may swap the storage, so it is valid even
      // when `other` is this string.
      narrow.append(other.narrow.data() + from, count);
    }
    return;
  }
  // Only the copied range decides: a Latin-1 stretch of a wide string leaves this one narrow, and
  // the narrowing cast below then loses nothing.
  if (!is_wide) {
    for (std::size_t i = 0; i < count; ++i) {
      if (other.wide[from + i] > 0xFF) {
        widen();
        break;
      }
    }
  }
  if (is_wide) {
    make_room(wide, count);
    wide.append(other.wide, from, count);
  } else {
    make_room(narrow, count);
    for (std::size_t i = 0; i < count; ++i) narrow.push_back(static_cast<char>(other.wide[from + i]));
  }
}

// Each byte is one character, not UTF-8: the bytes C3 A9 would go in as two characters.
void String::append_latin1(std::string_view bytes) {
  if (is_wide) {
    make_room(wide, bytes.size());
    for (unsigned char b : bytes) wide.push_back(b);
  } else {
    make_room(narrow, bytes.size());
    narrow.append(bytes);
  }
}

void String::append_repeated(char32_t c, std::size_t count) {
  if (!is_wide && c > 0xFF) widen();
  if (is_wide) {
    make_room(wide, count);
    wide.append(count, c);
  } else {
    make_room(narrow, count);
    narrow.append(count, static_cast<char>(c));
  }
}

// Reserves in the storage now in use; a later widen() keeps the room by reading the narrow
// capacity.
void String::reserve(std::size_t n) {
  if (is_wide) {
    wide.reserve(n);
  } else {
    narrow.reserve(n);
  }
}

std::string String::to_utf8(std::size_t from, std::size_t count) const {
  std::string out;
  // A lower bound: each character takes one to four bytes.
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) utf8_append(out, at(from + i));
  return out;
}

std::string String::to_utf8() const { return to_utf8(0, size()); }

namespace {

// ORs all the bytes together and tests the top bits once at the end, as only bytes from 0x80 up
// have theirs set.
bool all_ascii(std::string_view bytes) noexcept {
  constexpr std::uint64_t k_high_bits = 0x8080808080808080ULL;
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  // Four independent words per step, so the loads do not wait on one
  // another.
  std::uint64_t seen[4] = {};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    for (int k = 0; k < 4; ++k) {
      std::uint64_t word;
      std::memcpy(&word, p + i + 8 * k, sizeof word);
      seen[k] |= word;
    }
  }
  std::uint64_t all = seen[0] | seen[1] | seen[2] | seen[3];
  auto word_at = [p](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, p + at, sizeof word);
    return word;
  };
  for (; i + 8 <= n; i += 8) all |= word_at(i);
  // The last few bytes as the word ending with them, which overlaps bytes
  // already seen: short texts are the common case.
  if (i < n && n >= 8) {
    // With n = 45 the loops above stop at 40, and this word covers bytes 37 to 44. ORing a byte in
    // twice does no harm.
    all |= word_at(n - 8);
  } else {
    for (; i < n; ++i) all |= static_cast<unsigned char>(p[i]);
  }
  return (all & k_high_bits) == 0;
}

}  // namespace

void String::append_utf8_to(std::string& out) const {
  std::size_t from = 0;
  if (!is_wide && narrow.size() <= 16 * 1024 && all_ascii(narrow)) {
    out.append(narrow);
    return;
  }
  if (!is_wide) {
    // ASCII bytes are their own UTF-8. A long text goes in blocks, each
    // copied right after its check while it is still in the cache, so the
    // text is read from memory once.
    constexpr std::size_t k_block = 16 * 1024;
    std::string_view rest = narrow;
    if (rest.size() > k_block) out.reserve(out.size() + rest.size());
    while (!rest.empty()) {
      std::string_view block = rest.substr(0, k_block);
      if (!all_ascii(block)) break;
      out.append(block);
      rest.remove_prefix(block.size());
    }
    if (rest.empty()) return;
    // Everything before the failing block is ASCII and already copied, so bytes and characters
    // count alike. For 40,000 characters with the first non-ASCII one at 20,000, one block went
    // out and conversion resumes at 16,384.
    from = narrow.size() - rest.size();
  }
  out.reserve(out.size() + size() - from);
  for (std::size_t i = from, n = size(); i < n; ++i) utf8_append(out, at(i));
}

// Constructor and destructor are defined here, after port.hpp is included, because deleting
// through the unique_ptr needs PortImpl to be complete.
Port::Port(std::unique_ptr<PortImpl> p) noexcept : Object(ObjectKind::port), impl(std::move(p)) {}
Port::~Port() = default;

Value new_string() { return make_object<String>(); }

// The result is empty; `reserve` sets aside room, not length.
Value new_string(std::size_t reserve) {
  Value v = make_object<String>();
  as<String>(v)->reserve(reserve);
  return v;
}

Value latin1_string(std::string_view bytes) {
  Value v = make_object<String>();
  as<String>(v)->narrow.assign(bytes);
  return v;
}

}  // namespace detail

using namespace detail;

// Fixnums and characters are tested first because their bits vary with their content; the other
// immediates are single constants that the switch can match.
Value::Type Value::type() const noexcept {
  if (is_fixnum()) return Type::fixnum;
  if (is_char()) return Type::character;
  if (!is_heap()) {
    switch (bits_) {
      case k_false_bits:
      case k_true_bits: return Type::boolean;
      case k_null_bits: return Type::null;
      case k_eof_bits: return Type::eof;
      default: return Type::unspecified;
    }
  }
  switch (object()->kind) {
    case ObjectKind::pair: return Type::pair;
    case ObjectKind::vector: return Type::vector;
    case ObjectKind::string: return Type::string;
    case ObjectKind::symbol: return Type::symbol;
    case ObjectKind::bignum: return Type::bignum;
    case ObjectKind::ratnum: return Type::ratnum;
    case ObjectKind::flonum: return Type::flonum;
    case ObjectKind::procedure: return Type::procedure;
    case ObjectKind::port: return Type::port;
  }
  return Type::unspecified;
}

Value integer(std::int64_t n) {
  // Whatever fits must become a fixnum: eqv_numbers() compares a fixnum with any other number by
  // bits alone, so a small value kept in a bignum would not equal its fixnum.
  if (n >= Value::k_fixnum_min && n <= Value::k_fixnum_max) return Value::fixnum(n);
  Value v = make_object<Bignum>();
  mpz_set_si(as<Bignum>(v)->z, static_cast<long>(n));
  return v;
}

Value real(double d) { return make_object<Flonum>(d); }

Value character(char32_t c) {
  // Surrogates and codes above 0x10FFFF have no valid UTF-8 form. The message gives the code in
  // decimal, so 0xD800 is reported as 55296.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    throw Error("integer->char: not a valid character code: " +
                std::to_string(static_cast<std::uint32_t>(c)));
  }
  return Value::character(c);
}

Value make_string(std::string_view utf8) {
  Value v = make_object<String>();
  String* s = as<String>(v);
  // Enough for any text that stays narrow, as a character takes at least one byte of UTF-8.
  // Invalid input throws from utf8_decode(), and `v` then lets go of the partial string.
  s->narrow.reserve(utf8.size());
  utf8_decode(utf8, [s](char32_t c) { s->push_back(c); });
  return v;
}

Value cons(Value a, Value d) { return make_object<Pair>(std::move(a), std::move(d)); }

Value list(std::span<const Value> items) {
  Value result = Value::null();
  // Built from the back, so each new pair takes the finished tail: for 1 2 3, first (3), then (2
  // 3), then (1 2 3). An empty span gives null.
  for (auto it = items.rbegin(); it != items.rend(); ++it) result = cons(*it, std::move(result));
  return result;
}

Value list(std::initializer_list<Value> items) {
  return list(std::span<const Value>(items.begin(), items.size()));
}

Value vector(std::span<const Value> items) {
  return make_object<Vector>(std::vector<Value>(items.begin(), items.end()));
}

namespace {
[[noreturn]] void wrong_type(const char* who, const char* what) {
  throw Error(std::string(who) + ": not a " + what);
}
}  // namespace

// The reference points into the pair, so it lasts only as long as the pair does and shows later
// set_car() calls. Copy the Value to keep it.
const Value& car(const Value& p) {
  if (!p.is_pair()) wrong_type("car", "pair");
  return as<Pair>(p)->car;
}

const Value& cdr(const Value& p) {
  if (!p.is_pair()) wrong_type("cdr", "pair");
  return as<Pair>(p)->cdr;
}

// `p` is const because only the pair it refers to changes, and every holder of that pair sees the
// change.
void set_car(const Value& p, Value v) {
  if (!p.is_pair()) wrong_type("set-car!", "pair");
  as<Pair>(p)->car = std::move(v);
}

void set_cdr(const Value& p, Value v) {
  if (!p.is_pair()) wrong_type("set-cdr!", "pair");
  as<Pair>(p)->cdr = std::move(v);
}

std::string string_utf8(const Value& v) {
  if (v.is_string()) return as<String>(v)->to_utf8();
  // Already valid UTF-8, as symbol() checks the name before it creates the object.
  if (v.is_symbol()) return as<Symbol>(v)->name;
  wrong_type("string_utf8", "string or symbol");
}

std::size_t string_length(const Value& s) {
  if (!s.is_string()) wrong_type("string-length", "string");
  return as<String>(s)->size();
}

namespace {

bool eqv_numbers(const Value& a, const Value& b) {
  // A fixnum equals only the same fixnum, so exact 1 and real 1.0 differ.
  if (a.is_fixnum() || b.is_fixnum()) return a.bits() == b.bits();
  auto ka = a.object()->kind;
  if (ka != b.object()->kind) return false;
  switch (ka) {
    case ObjectKind::bignum: return mpz_cmp(as<Bignum>(a)->z, as<Bignum>(b)->z) == 0;
    // Compares numerators and denominators as they stand, so both must be in lowest terms: 1/2
    // would not match 2/4.
    case ObjectKind::ratnum: return mpq_equal(as<Ratnum>(a)->q, as<Ratnum>(b)->q) != 0;
    case ObjectKind::flonum: {
      double x = as<Flonum>(a)->d;
      double y = as<Flonum>(b)->d;
      // Comparing the bytes keeps 0.0 and -0.0 apart and makes a NaN equal to one with the same
      // bits, neither of which == would do.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default: return false;
  }
}

struct PairHash {
  std::size_t operator()(const std::pair<std::uintptr_t, std::uintptr_t>& p) const noexcept {
    return std::hash<std::uintptr_t>()(p.first) * 31 + std::hash<std::uintptr_t>()(p.second);
  }
};

}  // namespace

bool equal(const Value& a0, const Value& b0) {
  // Explicit stack of slots still to compare; nothing runs during the walk,
  // so the slots stay put. A pair of containers already under comparison is
  // taken as equal, which makes the walk end on circular data. Only objects
  // with more than one reference can be met twice (every cycle is entered
  // through one), so only those are recorded: fresh data needs no table.
  std::vector<std::pair<const Value*, const Value*>> todo;
  std::unordered_set<std::pair<std::uintptr_t, std::uintptr_t>, PairHash> seen;
  // False means the pair was met before and its contents can be skipped: they are already compared
  // or still on the stack, and one mismatch anywhere ends the whole walk with false.
  auto first_visit = [&seen](const Value& a, const Value& b) {
    const Object* x = a.object();
    const Object* y = b.object();
    bool shared = x->immortal || y->immortal || x->refcount > 1 || y->refcount > 1;
    return !shared || seen.emplace(a.bits(), b.bits()).second;
  };
  todo.emplace_back(&a0, &b0);
  while (!todo.empty()) {
    auto [pa, pb] = todo.back();
    todo.pop_back();
    const Value& a = *pa;
    const Value& b = *pb;
    // Settles identical objects at once, including symbols, since live symbols of one name share
    // an object.
    if (eq(a, b)) continue;
    if (a.is_number() && b.is_number()) {
      if (!eqv_numbers(a, b)) return false;
      continue;
    }
    if (!a.is_heap() || !b.is_heap() || a.object()->kind != b.object()->kind) return false;
    switch (a.object()->kind) {
      case ObjectKind::string: {
        auto* x = as<String>(a);
        auto* y = as<String>(b);
        if (x->size() != y->size()) return false;
        // Compared through at(), so a narrow and a wide string with the same characters are equal.
        for (std::size_t i = 0; i < x->size(); ++i) {
          if (x->at(i) != y->at(i)) return false;
        }
        break;
      }
      case ObjectKind::pair: {
        if (!first_visit(a, b)) break;
        // The cdr goes in first so that the car is popped first. Along a flat list the stack then
        // holds at most two entries.
        todo.emplace_back(&as<Pair>(a)->cdr, &as<Pair>(b)->cdr);
        todo.emplace_back(&as<Pair>(a)->car, &as<Pair>(b)->car);
        break;
      }
      case ObjectKind::vector: {
        auto& x = as<Vector>(a)->items;
        auto& y = as<Vector>(b)->items;
        if (x.size() != y.size()) return false;
        if (!first_visit(a, b)) break;
        // Pushed last to first, so that item 0 is compared first; an empty vector pushes nothing.
        for (std::size_t i = x.size(); i-- > 0;) todo.emplace_back(&x[i], &y[i]);
        break;
      }
      // Symbols, procedures and ports are equal only when identical, which eq() has already ruled
      // out; numbers were handled above.
      default: return false;
    }
  }
  return true;
}

}  // namespace tildefmt
