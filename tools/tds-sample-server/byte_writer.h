// Growable byte buffer with little-endian writers, reused across rows to avoid allocations.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tds {

class ByteWriter {
 public:
  ByteWriter() { data_.resize(256); }

  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  const uint8_t* data() const { return data_.data(); }
  uint8_t* data() { return data_.data(); }
  void truncate(size_t n) { size_ = n; }

  // Room for n more bytes; the pointer is valid until the next call that grows the buffer.
  uint8_t* grow(size_t n) {
    if (size_ + n > data_.size()) data_.resize(std::max(data_.size() * 2, size_ + n));
    uint8_t* p = data_.data() + size_;
    size_ += n;
    return p;
  }
  void u8(uint8_t v) { *grow(1) = v; }
  void u16(uint16_t v) { little(v, 2); }
  void u16be(uint16_t v) {
    uint8_t* p = grow(2);
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
  }
  void u32(uint32_t v) { little(v, 4); }
  void u32be(uint32_t v) {
    uint8_t* p = grow(4);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * (3 - i)));
  }
  void u64(uint64_t v) { little(v, 8); }
  // The low n bytes (n <= 8) of v, little-endian, stored as one word: per-cell integers.
  void little(uint64_t v, size_t n) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(grow(8), &v, 8);
    size_ -= 8 - n;
  }
  void bytes(const void* src, size_t n) {
    if (n) std::memcpy(grow(n), src, n);
  }
  void setU16(size_t at, uint16_t v) {
    data_[at] = uint8_t(v);
    data_[at + 1] = uint8_t(v >> 8);
  }
  void setU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data_[at + i] = uint8_t(v >> (8 * i));
  }
  // ASCII or UTF-8 text as UTF-16LE; returns the number of UTF-16 units written.
  size_t utf16(std::string_view utf8);
  // B_VARCHAR / US_VARCHAR: a length in UTF-16 units, then the text.
  void bVarchar(std::string_view utf8);
  void usVarchar(std::string_view utf8);

 private:
  std::vector<uint8_t> data_;
  size_t size_ = 0;
};

}  // namespace tds
