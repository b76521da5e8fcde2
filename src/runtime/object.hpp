#pragma once

// Layouts of the heap objects behind tildefmt::Value.

#include <gmp.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tildefmt/value.hpp"

namespace tildefmt {

class HostEnv;

namespace detail {

struct Pair : Object {
  Value car;
  Value cdr;
  Pair(Value a, Value d) noexcept : Object(ObjectKind::pair), car(std::move(a)), cdr(std::move(d)) {}
};

struct Vector : Object {
  std::vector<Value> items;
  explicit Vector(std::vector<Value> v) noexcept : Object(ObjectKind::vector), items(std::move(v)) {}
};

// A mutable string of code points. It stays one byte per code point
// (Latin-1) until a code point above 255 is stored, and is UTF-32 after
// that, so indexing is constant time and ASCII text stays compact.
struct String : Object {
  std::string narrow;
  std::u32string wide;
  bool is_wide = false;
  // Counts changes of characters in place (set), so compiled forms of a
  // control string know when they are stale.
  std::uint32_t version = 0;

  String() noexcept : Object(ObjectKind::string) {}

  std::size_t size() const noexcept { return is_wide ? wide.size() : narrow.size(); }
  char32_t at(std::size_t i) const noexcept {
    return is_wide ? wide[i] : static_cast<unsigned char>(narrow[i]);
  }
  void set(std::size_t i, char32_t c);
  void push_back(char32_t c);
  void append(const String& other, std::size_t from, std::size_t count);
  void append(const String& other) { append(other, 0, other.size()); }
  // Bytes that are code points 0..255 each.
  void append_latin1(std::string_view bytes);
  void append_repeated(char32_t c, std::size_t count);
  void reserve(std::size_t n);
  void widen();
  std::string to_utf8() const;
  std::string to_utf8(std::size_t from, std::size_t count) const;
  // Appends the UTF-8 text to `out`; ASCII text is one copy.
  void append_utf8_to(std::string& out) const;
};

struct Symbol : Object {
  std::string name;  // UTF-8
  explicit Symbol(std::string n) : Object(ObjectKind::symbol), name(std::move(n)) {}
};

// Symbols interned and not yet freed, in the whole process.
std::size_t live_symbol_count();

// The interned symbol of `name`, kept for the life of the process and no
// longer counted, so that the library's own symbols (modifiers, options)
// can be copied on every thread without touching a shared count.
Value permanent_symbol(std::string_view name);

struct Bignum : Object {
  mpz_t z;
  Bignum() noexcept : Object(ObjectKind::bignum) { mpz_init(z); }
  ~Bignum() { mpz_clear(z); }
  Bignum(const Bignum&) = delete;
  Bignum& operator=(const Bignum&) = delete;
};

struct Ratnum : Object {
  mpq_t q;
  Ratnum() noexcept : Object(ObjectKind::ratnum) { mpq_init(q); }
  ~Ratnum() { mpq_clear(q); }
  Ratnum(const Ratnum&) = delete;
  Ratnum& operator=(const Ratnum&) = delete;
};

struct Flonum : Object {
  double d;
  explicit Flonum(double v) noexcept : Object(ObjectKind::flonum), d(v) {}
};

// Built-in procedures take the environment that applies them, so one
// built-in object can serve every Runtime.
using BuiltinFn = Value (*)(HostEnv&, std::span<const Value>);
using NativeFn = std::function<Value(std::span<const Value>)>;

struct Procedure : Object {
  enum class Form : std::uint8_t { builtin, native, escape };
  Form form;
  std::string name;
  BuiltinFn builtin = nullptr;
  int min_args = 0;
  int max_args = -1;  // -1: any number
  NativeFn native;
  // An escape continuation: the `format` call it returns from, by the
  // module that ran it and the call's serial number.
  const void* escape_owner = nullptr;
  std::uint64_t escape_call = 0;

  Procedure(Form f, std::string n) : Object(ObjectKind::procedure), form(f), name(std::move(n)) {}
};

class PortImpl;

struct Port : Object {
  std::unique_ptr<PortImpl> impl;
  explicit Port(std::unique_ptr<PortImpl> p) noexcept;
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
};

template <typename T>
T* as(const Value& v) noexcept {
  return static_cast<T*>(v.object());
}

// Allocates a heap object and hands its one reference to a Value.
template <typename T, typename... Args>
Value make_object(Args&&... args) {
  auto owner = std::make_unique<T>(std::forward<Args>(args)...);
  return Value::adopt(owner.release());
}

// An empty string object, counted.
Value new_string();
Value new_string(std::size_t reserve);
// A string from Latin-1 bytes.
Value latin1_string(std::string_view bytes);

}  // namespace detail
}  // namespace tildefmt
