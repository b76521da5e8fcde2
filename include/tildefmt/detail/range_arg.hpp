#pragma once

// A range argument of a variadic call read in place: a contiguous range of
// integers (`std::vector<int>`, `std::array<long, N>`, `std::span<const
// unsigned>`, ...) is not turned into a list before the call. The call walks
// it where it can, and makes the list only when something needs the list
// itself (a hook, a diagnostic, `format:args`, the interpreter).

#include <array>
#include <cstddef>
#include <iterator>
#include <ranges>
#include <type_traits>

#include "tildefmt/convert.hpp"
#include "tildefmt/value.hpp"

namespace tildefmt::detail {

struct RangeArg {
  std::size_t index = 0;  // the position among the call's Values
  const void* data = nullptr;
  std::size_t size = 0;          // elements
  std::size_t element_size = 0;  // bytes per element
  // The Value of element `i` of the elements at `data`.
  Value (*element)(const void* data, std::size_t i) = nullptr;

  Value at(std::size_t i) const { return element(data, i); }
  // The list the range converts to.
  Value to_list() const {
    ListBuilder b;
    for (std::size_t i = 0; i < size; ++i) b.push(at(i));
    return b.take();
  }
};

template <typename E>
Value element_of(const void* data, std::size_t i) {
  return converter<E>::convert(static_cast<const E*>(data)[i]);
}

// The ranges read in place: contiguous, of integers, with the conversion
// the library gives them (a range type a program gives a converter of its
// own is converted by that).
template <typename T>
concept in_place_range = list_like<T> && std::ranges::contiguous_range<const T> &&
    std::ranges::sized_range<const T> && plain_integer<std::ranges::range_value_t<const T>> &&
    std::is_same_v<std::remove_cvref_t<std::ranges::range_reference_t<const T>>,
                   std::ranges::range_value_t<const T>> && requires {
  typename converter<T>::library_list;
};

template <typename T>
RangeArg range_arg(std::size_t index, const T& r) {
  using E = std::ranges::range_value_t<const T>;
  return RangeArg{index, std::ranges::data(r), static_cast<std::size_t>(std::ranges::size(r)), sizeof(E),
                  &element_of<E>};
}

template <typename... A>
inline constexpr std::size_t in_place_range_count = (std::size_t{0} + ... + (in_place_range<A> ? 1 : 0));

// Fills `call` from the second slot on with the arguments' Values, and
// `ranges` with the ranges read in place, whose slots stay unspecified.
template <std::size_t N, std::size_t R, typename... A>
void fill_call(std::array<Value, N>& call, std::array<RangeArg, R>& ranges, const A&... args) {
  std::size_t i = 2;
  [[maybe_unused]] std::size_t r = 0;
  [[maybe_unused]] auto put = [&]<typename T>(const T& a) {
    if constexpr (in_place_range<T>) {
      ranges[r++] = range_arg(i++, a);
    } else {
      call[i++] = to_value(a);
    }
  };
  (put(args), ...);
}

}  // namespace tildefmt::detail
