// The run's notices as Python sees them. Pure C++, header-only so the C++ tests reach it.
#pragma once

#include <string>
#include <vector>

#include "driver/result.hpp"

namespace qov::py {

// The text notices in order, each with all its trailing line feeds removed (other white
// space stays; a text of only line feeds becomes ""). Markers carry no text and are
// dropped. The texts are moved out of `notices`.
inline std::vector<std::string> notice_lines(std::vector<Notice>& notices) {
  std::vector<std::string> lines;
  lines.reserve(notices.size());
  for (Notice& n : notices) {
    if (n.marker) continue;
    std::string text = std::move(n.text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace qov::py
