#pragma once

// Conversions of C++ values to Scheme values, used for the arguments of the
// variadic calls (`tildefmt::format("~a", 3)`).

#include <concepts>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tildefmt/value.hpp"

namespace tildefmt {

/// How a C++ type becomes a Value. The library specialises it for the
/// types in docs/embedding.md; specialise it for your own:
///
///   struct Point { int x, y; };
///   template <> struct tildefmt::converter<Point> {
///     static tildefmt::Value convert(const Point& p) {
///       return tildefmt::to_value(std::tuple(p.x, p.y));  // (x y)
///     }
///   };
///   tildefmt::format("~a", Point{1, 2});  // "(1 2)"
///
/// A type with no specialisation is a compile-time error naming the type.
template <typename T, typename Enable = void>
struct converter;

/// Whether `T` has a conversion.
template <typename T>
concept convertible = requires(const std::remove_cvref_t<T>& v) {
  { converter<std::remove_cvref_t<T>>::convert(v) } -> std::same_as<Value>;
};

/// The Value for a C++ value, through `converter`.
///
///   tildefmt::to_value(std::vector{1, 2, 3});  // the list (1 2 3)
template <typename T>
Value to_value(const T& v) {
  static_assert(convertible<T>,
                "tildefmt: no conversion from this C++ type to tildefmt::Value (the type is "
                "T in the instantiation above); specialise tildefmt::converter<T>");
  return converter<std::remove_cvref_t<T>>::convert(v);
}

namespace detail {

// An exact integer of magnitude high * 2^64 + low, negated when `negative`.
Value integer_from_magnitude(bool negative, std::uint64_t high, std::uint64_t low);
// A character from one code unit that must stand for a whole code point:
// ASCII for `char` and `char8_t` ("WHO: ..." names the type when it is not).
Value character_from_unit(char32_t unit, char32_t limit, const char* who);
// A string from UTF-8 bytes; a null pointer is an error.
Value string_from_c_string(const char* utf8);

template <typename T>
inline constexpr bool is_character_type =
    std::is_same_v<T, char> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
    std::is_same_v<T, char32_t> || std::is_same_v<T, wchar_t>;

template <typename T>
concept plain_integer = std::integral<T> && !std::is_same_v<T, bool> && !is_character_type<T>;

template <typename T>
inline constexpr bool is_string_type = false;
template <typename Traits, typename Alloc>
inline constexpr bool is_string_type<std::basic_string<char, Traits, Alloc>> = true;
template <typename Traits, typename Alloc>
inline constexpr bool is_string_type<std::basic_string<char8_t, Traits, Alloc>> = true;
template <typename Traits>
inline constexpr bool is_string_type<std::basic_string_view<char, Traits>> = true;
template <typename Traits>
inline constexpr bool is_string_type<std::basic_string_view<char8_t, Traits>> = true;
template <std::size_t N>
inline constexpr bool is_string_type<char[N]> = true;
template <std::size_t N>
inline constexpr bool is_string_type<char8_t[N]> = true;
template <>
inline constexpr bool is_string_type<const char*> = true;
template <>
inline constexpr bool is_string_type<char*> = true;
template <>
inline constexpr bool is_string_type<const char8_t*> = true;
template <>
inline constexpr bool is_string_type<char8_t*> = true;

template <typename T>
concept map_like = std::ranges::input_range<const T> && requires {
  typename T::key_type;
  typename T::mapped_type;
};

template <typename T>
concept list_like =
    std::ranges::input_range<const T> && !is_string_type<T> && !map_like<T> && !std::is_same_v<T, Value>;

template <typename T>
inline constexpr bool is_tuple_like = false;
template <typename A, typename B>
inline constexpr bool is_tuple_like<std::pair<A, B>> = true;
template <typename... E>
inline constexpr bool is_tuple_like<std::tuple<E...>> = true;

// Builds a proper list front to back, linking each new pair to the last in
// place.
class ListBuilder {
 public:
  void push(Value v);
  Value take() noexcept { return std::move(head_); }

 private:
  Value head_ = Value::null();
  Object* last_ = nullptr;  // the last pair, owned through head_
};

// An element of a range: proxies (std::vector<bool>) are read as the value
// type.
template <typename R, typename E>
Value element_value(const E& e) {
  using V = std::ranges::range_value_t<const R>;
  if constexpr (std::is_same_v<std::remove_cvref_t<E>, V>) {
    return to_value(e);
  } else {
    return to_value(static_cast<V>(e));
  }
}

}  // namespace detail

template <>
struct converter<Value> {
  static Value convert(const Value& v) { return v; }
};

template <>
struct converter<bool> {
  static Value convert(bool b) { return Value::boolean(b); }
};

/// Integers of every width, exact: fixnums when they fit, big integers
/// otherwise. `signed char` and `unsigned char` are integers too.
template <detail::plain_integer T>
struct converter<T> {
  static Value convert(T n) {
    if constexpr (std::is_signed_v<T>) {
      if (n >= Value::k_fixnum_min && n <= Value::k_fixnum_max) return Value::fixnum(n);
      return integer(static_cast<std::int64_t>(n));
    } else {
      if (n <= static_cast<std::uint64_t>(Value::k_fixnum_max))
        return Value::fixnum(static_cast<std::int64_t>(n));
      return detail::integer_from_magnitude(false, 0, n);
    }
  }
};

/// Any integer type, exactly: `tildefmt::integer(UINT64_MAX)` is
/// 18446744073709551615 (the `std::int64_t` overload would take it for -1).
template <detail::plain_integer T>
requires(!std::is_same_v<T, std::int64_t>) Value integer(T n) { return converter<T>::convert(n); }

#ifdef __SIZEOF_INT128__
__extension__ typedef __int128 int128_t;
__extension__ typedef unsigned __int128 uint128_t;

template <>
struct converter<uint128_t> {
  static Value convert(uint128_t n) {
    if (n <= static_cast<uint128_t>(Value::k_fixnum_max)) return Value::fixnum(static_cast<std::int64_t>(n));
    return detail::integer_from_magnitude(false, static_cast<std::uint64_t>(n >> 64),
                                          static_cast<std::uint64_t>(n));
  }
};

template <>
struct converter<int128_t> {
  static Value convert(int128_t n) {
    if (n >= Value::k_fixnum_min && n <= Value::k_fixnum_max)
      return Value::fixnum(static_cast<std::int64_t>(n));
    // The magnitude of the most negative value fits the unsigned type.
    uint128_t magnitude = n < 0 ? uint128_t{0} - static_cast<uint128_t>(n) : static_cast<uint128_t>(n);
    return detail::integer_from_magnitude(n < 0, static_cast<std::uint64_t>(magnitude >> 64),
                                          static_cast<std::uint64_t>(magnitude));
  }
};
#endif

template <>
struct converter<double> {
  static Value convert(double d) { return real(d); }
};

template <>
struct converter<float> {
  static Value convert(float f) { return real(static_cast<double>(f)); }
};

/// Characters: a `char` or `char8_t` must be ASCII (a byte of a longer
/// UTF-8 sequence is no character on its own), a `char16_t` must not be a
/// surrogate, a `char32_t` must be a code point.
template <>
struct converter<char> {
  static Value convert(char c) {
    return detail::character_from_unit(static_cast<unsigned char>(c), 0x7F, "char");
  }
};

template <>
struct converter<char8_t> {
  static Value convert(char8_t c) { return detail::character_from_unit(c, 0x7F, "char8_t"); }
};

template <>
struct converter<char16_t> {
  static Value convert(char16_t c) { return detail::character_from_unit(c, 0xFFFF, "char16_t"); }
};

template <>
struct converter<char32_t> {
  static Value convert(char32_t c) { return detail::character_from_unit(c, 0x10FFFF, "char32_t"); }
};

/// Text, as UTF-8: invalid UTF-8 throws tildefmt::Error naming the byte.
template <typename T>
requires detail::is_string_type<T>
struct converter<T> {
  static Value convert(const T& s) {
    if constexpr (std::is_pointer_v<T>) {
      return detail::string_from_c_string(reinterpret_cast<const char*>(s));
    } else if constexpr (std::is_array_v<T>) {
      // A literal's array ends in its terminator; a filled buffer ends at
      // its first NUL.
      std::size_t n = 0;
      while (n < std::extent_v<T> && s[n] != 0) ++n;
      return make_string(std::string_view(reinterpret_cast<const char*>(s), n));
    } else {
      return make_string(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
    }
  }
};

/// `std::optional`: the value, or #f when empty.
template <typename T>
struct converter<std::optional<T>> {
  static Value convert(const std::optional<T>& o) { return o ? to_value(*o) : Value::boolean(false); }
};

template <>
struct converter<std::nullopt_t> {
  static Value convert(std::nullopt_t) { return Value::boolean(false); }
};

/// `std::pair` and `std::tuple`: a list of their elements.
template <typename T>
requires detail::is_tuple_like<T>
struct converter<T> {
  static Value convert(const T& t) {
    return std::apply(
        [](const auto&... e) {
          detail::ListBuilder b;
          (b.push(to_value(e)), ...);
          return b.take();
        },
        t);
  }
};

/// Maps: an association list, one `(key . value)` pair per entry, in the
/// map's order.
template <typename T>
requires detail::map_like<T>
struct converter<T> {
  static Value convert(const T& m) {
    detail::ListBuilder b;
    for (const auto& [k, v] : m) b.push(cons(to_value(k), to_value(v)));
    return b.take();
  }
};

/// Every other range (vectors, arrays, spans, lists, sets, initializer
/// lists): a list of its elements, nested ranges as nested lists.
template <typename T>
requires detail::list_like<T>
struct converter<T> {
  using library_list = void;  // a range type no program gave its own converter
  static Value convert(const T& r) {
    detail::ListBuilder b;
    for (const auto& e : r) b.push(detail::element_value<T>(e));
    return b.take();
  }
};

}  // namespace tildefmt
