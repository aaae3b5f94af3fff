// A short text naming how a record came to be, such as an edge's resolver. The names the
// system writes itself live in static storage and are only pointed at, so the millions of
// edges of a large run share a handful of texts; any other text (one read from a saved
// document) is copied and owned by the record.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <limits>
#include <string_view>

#include "core/error.hpp"

namespace qov {

class TagText {
 public:
  TagText() = default;
  // Points at `text` without copying it: `text` must be in static storage (a literal or a
  // constant), as it outlives every record that names it.
  static TagText fixed(std::string_view text) {
    TagText t;
    t.data_ = text.data();
    t.size_ = static_cast<std::uint32_t>(text.size());
    return t;
  }
  TagText(std::string_view text) { copy_from(text); }
  TagText(const std::string& text) { copy_from(text); }
  TagText(const char* text) { copy_from(text); }
  TagText(const TagText& other) {
    if (other.owned_) {
      copy_from(other.view());
    } else {
      data_ = other.data_;
      size_ = other.size_;
    }
  }
  TagText(TagText&& other) noexcept : data_(other.data_), size_(other.size_), owned_(other.owned_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.owned_ = false;
  }
  TagText& operator=(const TagText& other) {
    if (this != &other) *this = TagText(other);
    return *this;
  }
  TagText& operator=(TagText&& other) noexcept {
    if (this != &other) {
      release();
      data_ = other.data_;
      size_ = other.size_;
      owned_ = other.owned_;
      other.data_ = nullptr;
      other.size_ = 0;
      other.owned_ = false;
    }
    return *this;
  }
  ~TagText() { release(); }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return data_ != nullptr ? std::string_view(data_, size_) : std::string_view(); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }

  friend bool operator==(const TagText& a, const TagText& b) { return a.view() == b.view(); }
  friend bool operator==(const TagText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const TagText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const TagText& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const TagText& a, const TagText& b) { return a.view() <=> b.view(); }

 private:
  void copy_from(std::string_view text) {
    if (text.empty()) return;
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) invariant_failed("a tag text of 4 GiB or more");
    char* copy = new char[text.size()];
    std::memcpy(copy, text.data(), text.size());
    data_ = copy;
    size_ = static_cast<std::uint32_t>(text.size());
    owned_ = true;
  }
  void release() {
    if (owned_) delete[] data_;
    data_ = nullptr;
    size_ = 0;
    owned_ = false;
  }

  const char* data_ = nullptr;
  std::uint32_t size_ = 0;
  bool owned_ = false;
};

}  // namespace qov
