#pragma once

// A growable run of bytes written in place: room(n) hands out space for n
// more bytes, commit() takes what was written. Unlike std::string it writes
// nothing it is not given, and a small append is a bounds check and a copy.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace tildefmt {

class ByteBuffer {
 public:
  const char* data() const noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  std::string_view view() const noexcept { return {data_.get(), size_}; }
  void clear() noexcept { size_ = 0; }
  // Gives the memory back.
  void release() noexcept {
    data_.reset();
    size_ = 0;
    capacity_ = 0;
  }

  // Room for `n` more bytes at the end.
  [[gnu::always_inline]] char* room(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  // The bytes up to `end` (within the last room handed out) are written.
  void commit(const char* end) noexcept { size_ = static_cast<std::size_t>(end - data_.get()); }

  void append(std::string_view b) {
    char* at = room(b.size());
    if (!b.empty()) std::memcpy(at, b.data(), b.size());
    size_ += b.size();
  }

 private:
  [[gnu::noinline]] void grow(std::size_t n) {
    std::size_t capacity = std::max({capacity_ * 2, size_ + n, std::size_t{64}});
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tildefmt
