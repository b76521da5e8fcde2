#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tildefmt {

namespace detail {

// Every heap object starts with this header. The reference count is not
// atomic: a Value graph belongs to one thread at a time. Objects marked
// immortal are shared between threads and are not counted that way: the
// built-in procedures and shared constants are never counted or freed,
// and interned symbols (marked `atomic_count` as well) keep an atomic
// count, so a symbol nothing holds any more is freed by whichever thread
// lets go of it last.
enum class ObjectKind : std::uint8_t {
  pair,
  vector,
  string,
  symbol,
  bignum,
  ratnum,
  flonum,
  procedure,
  port,
};

struct Object {
  std::uint32_t refcount = 1;
  ObjectKind kind;
  bool immortal = false;
  bool atomic_count = false;  // only with immortal: counted atomically (read atomically: see pinning)

  explicit Object(ObjectKind k) noexcept : kind(k) {}
};

// Frees an object whose count dropped to zero, and everything it alone
// owned, without recursion.
void destroy(Object* object) noexcept;

// The atomic count of an interned symbol; the last release frees it.
void retain_atomic(Object* object) noexcept;
void release_atomic(Object* object) noexcept;

}  // namespace detail

/// One Scheme value. Cheap to copy: immediates are a machine word, heap
/// objects are reference counted.
///
/// Bit layout of the word (low bits decide):
///
///   ...xxxxxxx1  fixnum: the word shifted right by one (63-bit signed)
///   ...xxxxx000  pointer to a detail::Object (never null)
///   ...00000010  #f           ...00001010  #t
///   ...00010010  ()           ...00011010  the end-of-file object
///   ...00100010  unspecified
///   ...cccc0100  character: the code point is the word shifted right by 3
///
/// Small integers, characters, booleans and the constants never allocate.
/// Identity (`eq`) is equality of the word. Cycles made with `set_car` /
/// `set_cdr` (or read with datum labels) are not reclaimed unless the
/// program breaks them, for example with `break_cycles`.
///
///   tildefmt::Value n = tildefmt::integer(42);
///   tildefmt::Value s = tildefmt::make_string("abc");
class Value {
 public:
  enum class Type : std::uint8_t {
    boolean,
    null,
    pair,
    vector,
    string,
    character,
    symbol,
    fixnum,
    bignum,
    ratnum,
    flonum,
    procedure,
    port,
    eof,
    unspecified,
  };

  static constexpr std::uintptr_t k_false_bits = 0x02;
  static constexpr std::uintptr_t k_true_bits = 0x0A;
  static constexpr std::uintptr_t k_null_bits = 0x12;
  static constexpr std::uintptr_t k_eof_bits = 0x1A;
  static constexpr std::uintptr_t k_unspecified_bits = 0x22;
  static constexpr std::int64_t k_fixnum_max = (std::int64_t{1} << 62) - 1;
  static constexpr std::int64_t k_fixnum_min = -(std::int64_t{1} << 62);

  constexpr Value() noexcept : bits_(k_unspecified_bits) {}
  Value(const Value& other) noexcept : bits_(other.bits_) { retain(); }
  Value(Value&& other) noexcept : bits_(other.bits_) { other.bits_ = k_unspecified_bits; }
  Value& operator=(const Value& other) noexcept {
    Value copy(other);
    swap(copy);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    Value moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~Value() { release(); }

  void swap(Value& other) noexcept {
    std::uintptr_t t = bits_;
    bits_ = other.bits_;
    other.bits_ = t;
  }

  static Value boolean(bool b) noexcept { return Value(b ? k_true_bits : k_false_bits, 0); }
  static Value null() noexcept { return Value(k_null_bits, 0); }
  static Value eof() noexcept { return Value(k_eof_bits, 0); }
  static Value unspecified() noexcept { return Value(k_unspecified_bits, 0); }
  // `n` must lie in [k_fixnum_min, k_fixnum_max]; tildefmt::integer takes any.
  static Value fixnum(std::int64_t n) noexcept {
    return Value((static_cast<std::uintptr_t>(n) << 1) | 1U, 0);
  }
  static Value character(char32_t c) noexcept { return Value((static_cast<std::uintptr_t>(c) << 3) | 4U, 0); }
  // Takes over one reference of `object`.
  static Value adopt(detail::Object* object) noexcept {
    return Value(reinterpret_cast<std::uintptr_t>(object), 0);
  }
  // Shares `object`, adding a reference.
  static Value share(detail::Object* object) noexcept {
    Value v(reinterpret_cast<std::uintptr_t>(object), 0);
    v.retain();
    return v;
  }

  std::uintptr_t bits() const noexcept { return bits_; }
  // Gives up this Value's reference without releasing it; the Value
  // becomes unspecified. For code that frees object graphs by hand.
  std::uintptr_t detach() noexcept {
    std::uintptr_t b = bits_;
    bits_ = k_unspecified_bits;
    return b;
  }
  bool is_heap() const noexcept { return (bits_ & 7U) == 0; }
  detail::Object* object() const noexcept { return reinterpret_cast<detail::Object*>(bits_); }

  bool is_fixnum() const noexcept { return (bits_ & 1U) != 0; }
  bool is_char() const noexcept { return (bits_ & 7U) == 4; }
  bool is_boolean() const noexcept { return bits_ == k_false_bits || bits_ == k_true_bits; }
  bool is_false() const noexcept { return bits_ == k_false_bits; }
  bool is_true() const noexcept { return bits_ != k_false_bits; }  // Scheme truth
  bool is_null() const noexcept { return bits_ == k_null_bits; }
  bool is_eof() const noexcept { return bits_ == k_eof_bits; }
  bool is_unspecified() const noexcept { return bits_ == k_unspecified_bits; }
  bool has_kind(detail::ObjectKind k) const noexcept { return is_heap() && object()->kind == k; }
  bool is_pair() const noexcept { return has_kind(detail::ObjectKind::pair); }
  bool is_vector() const noexcept { return has_kind(detail::ObjectKind::vector); }
  bool is_string() const noexcept { return has_kind(detail::ObjectKind::string); }
  bool is_symbol() const noexcept { return has_kind(detail::ObjectKind::symbol); }
  bool is_procedure() const noexcept { return has_kind(detail::ObjectKind::procedure); }
  bool is_port() const noexcept { return has_kind(detail::ObjectKind::port); }
  bool is_number() const noexcept {
    if (is_fixnum()) return true;
    if (!is_heap()) return false;
    auto k = object()->kind;
    return k == detail::ObjectKind::bignum || k == detail::ObjectKind::ratnum ||
           k == detail::ObjectKind::flonum;
  }

  std::int64_t fixnum_value() const noexcept { return static_cast<std::int64_t>(bits_) >> 1; }
  char32_t char_value() const noexcept { return static_cast<char32_t>(bits_ >> 3); }

  Type type() const noexcept;

 private:
  constexpr Value(std::uintptr_t bits, int) noexcept : bits_(bits) {}
  void retain() const noexcept {
    if (!is_heap()) return;
    detail::Object* o = object();
    if (!o->immortal) {
      ++o->refcount;
    } else if (__atomic_load_n(&o->atomic_count, __ATOMIC_RELAXED)) {
      detail::retain_atomic(o);
    }
  }
  void release() noexcept {
    if (!is_heap()) return;
    detail::Object* o = object();
    if (!o->immortal) {
      if (--o->refcount == 0) detail::destroy(o);
    } else if (__atomic_load_n(&o->atomic_count, __ATOMIC_RELAXED)) {
      detail::release_atomic(o);
    }
  }

  std::uintptr_t bits_;
};

/// Identity, as Scheme's `eq?`.
inline bool eq(const Value& a, const Value& b) noexcept { return a.bits() == b.bits(); }
/// Structural equality, as Scheme's `equal?` (numbers by `eqv?`). Safe on
/// deep and circular data.
bool equal(const Value& a, const Value& b);

// Constructors. Text crosses into the library as UTF-8; invalid UTF-8 throws
// tildefmt::Error.
Value integer(std::int64_t n);
Value real(double d);
Value character(char32_t c);
Value make_string(std::string_view utf8);
/// The interned symbol of a name: while one is alive, every call with the
/// same name (on any thread, in any Runtime) gives that same object, so
/// `eq` compares symbols. A symbol nothing holds any more is freed.
///
///   tildefmt::eq(tildefmt::symbol("on"), tildefmt::symbol("on"));  // true
Value symbol(std::string_view name);
Value cons(Value car, Value cdr);
Value list(std::span<const Value> items);
Value list(std::initializer_list<Value> items);
Value vector(std::span<const Value> items);

// Accessors; each throws tildefmt::Error on a value of the wrong kind.
const Value& car(const Value& pair);
const Value& cdr(const Value& pair);
void set_car(const Value& pair, Value v);
void set_cdr(const Value& pair, Value v);
/// The text of a string (UTF-8) or the name of a symbol.
std::string string_utf8(const Value& v);

/// The number of code points of a string.
std::size_t string_length(const Value& s);

/// Makes the data reachable from `v` acyclic, so that reference counting
/// frees it once the last Value lets go: every reference that closes a
/// cycle (walking car before cdr, vector items in order) is replaced by the
/// empty list. Data without cycles is left as it is, so this may be called
/// on any value when the program is done with it. Safe on deep data.
///
///   tildefmt::Value ring = tildefmt::read("#0=(a b . #0#)");
///   tildefmt::break_cycles(ring);  // ring is now (a b), freed with `ring`
void break_cycles(const Value& v);

}  // namespace tildefmt
