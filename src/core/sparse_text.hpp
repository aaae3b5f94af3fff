// Texts and lists that most records leave empty, held behind one pointer. A record kept by
// the million (a call site, an unresolved call, an edge) pays one word for such a field
// instead of a whole string or list object; the few that carry one pay one allocation more.
#pragma once

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace qov {

// A string whose empty value holds nothing. Reads as a string view; compares by its text.
class SparseText {
 public:
  SparseText() = default;
  SparseText(std::string_view text) : text_(text.empty() ? nullptr : std::make_unique<std::string>(text)) {}
  SparseText(const std::string& text) : SparseText(std::string_view(text)) {}
  SparseText(std::string&& text)
      : text_(text.empty() ? nullptr : std::make_unique<std::string>(std::move(text))) {}
  SparseText(const char* text) : SparseText(std::string_view(text)) {}
  SparseText(const SparseText& other) : SparseText(other.view()) {}
  SparseText(SparseText&&) noexcept = default;
  SparseText& operator=(const SparseText& other) {
    if (this != &other) *this = SparseText(other);
    return *this;
  }
  SparseText& operator=(SparseText&&) noexcept = default;
  ~SparseText() = default;

  bool empty() const { return text_ == nullptr; }
  std::size_t size() const { return text_ != nullptr ? text_->size() : 0; }
  std::string_view view() const { return text_ != nullptr ? std::string_view(*text_) : std::string_view(); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }

  friend bool operator==(const SparseText& a, const SparseText& b) { return a.view() == b.view(); }
  friend bool operator==(const SparseText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SparseText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SparseText& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SparseText& a, const SparseText& b) { return a.view() <=> b.view(); }
  friend std::string operator+(std::string a, const SparseText& b) { return a.append(b.view()); }
  friend std::string operator+(const char* a, const SparseText& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(const SparseText& a, std::string_view b) { return a.str().append(b); }

 private:
  std::unique_ptr<std::string> text_;
};

// An optional value that most records leave absent, held behind one pointer; compares by
// value.
template <class T>
class SparseOptional {
 public:
  SparseOptional() = default;
  SparseOptional(std::nullopt_t) {}
  // From a value, or from anything a value is made of (a text literal for a string).
  template <class U = T>
    requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, SparseOptional>) &&
             (!std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
  SparseOptional(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}
  SparseOptional(const SparseOptional& other) {
    if (other.value_ != nullptr) value_ = std::make_unique<T>(*other.value_);
  }
  SparseOptional(SparseOptional&&) noexcept = default;
  SparseOptional& operator=(const SparseOptional& other) {
    if (this != &other) *this = SparseOptional(other);
    return *this;
  }
  SparseOptional& operator=(SparseOptional&&) noexcept = default;
  ~SparseOptional() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }
  void reset() { value_.reset(); }

  friend bool operator==(const SparseOptional& a, const SparseOptional& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  // Present and equal to `b`.
  template <class U>
    requires(!std::same_as<U, SparseOptional>) && requires(const T& t, const U& u) { t == u; }
  friend bool operator==(const SparseOptional& a, const U& b) {
    return a.has_value() && *a == b;
  }

 private:
  std::unique_ptr<T> value_;
};

// An optional text: present and empty stays apart from absent.
using OptionalText = SparseOptional<std::string>;

// A list that most records leave empty, held behind one pointer; reads as a span.
template <class T>
class SparseList {
 public:
  SparseList() = default;
  SparseList(std::initializer_list<T> items) { assign(std::vector<T>(items)); }
  SparseList(std::vector<T> items) { assign(std::move(items)); }
  SparseList(const SparseList& other) { assign(std::vector<T>(other.begin(), other.end())); }
  SparseList(SparseList&&) noexcept = default;
  SparseList& operator=(const SparseList& other) {
    if (this != &other) *this = SparseList(other);
    return *this;
  }
  SparseList& operator=(SparseList&&) noexcept = default;
  ~SparseList() = default;

  bool empty() const { return items_ == nullptr; }
  std::size_t size() const { return items_ != nullptr ? items_->size() : 0; }
  const T* begin() const { return items_ != nullptr ? items_->data() : nullptr; }
  const T* end() const { return items_ != nullptr ? items_->data() + items_->size() : nullptr; }
  const T& operator[](std::size_t i) const { return (*items_)[i]; }
  std::span<const T> span() const { return std::span<const T>(begin(), size()); }
  operator std::span<const T>() const { return span(); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (items_ == nullptr) items_ = std::make_unique<std::vector<T>>();
    return items_->emplace_back(std::forward<Args>(args)...);
  }

  friend bool operator==(const SparseList& a, const SparseList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void assign(std::vector<T> items) {
    if (items.empty()) {
      items_.reset();
    } else {
      items_ = std::make_unique<std::vector<T>>(std::move(items));
    }
  }

  std::unique_ptr<std::vector<T>> items_;
};

}  // namespace qov
