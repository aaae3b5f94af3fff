// A (language, name) pair of borrowed texts, the key of the dead-code analysis's name
// lookups. The texts belong to the graph, the audit records or the extraction records,
// which outlive every table keyed by them.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace qov {

struct LangNameKey {
  std::string_view language;
  std::string_view name;
  friend bool operator==(const LangNameKey&, const LangNameKey&) = default;
};

struct LangNameKeyHash {
  std::size_t operator()(const LangNameKey& k) const noexcept {
    const std::size_t a = std::hash<std::string_view>{}(k.language);
    const std::size_t b = std::hash<std::string_view>{}(k.name);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

}  // namespace qov
