// The module's version, written once: the project version of the build (CMakeLists.txt),
// which the package metadata reads too. Every text that names the version takes it here.
#pragma once

#include <string_view>

#ifndef QOV_VERSION
#error "QOV_VERSION comes from the build: the project version of CMakeLists.txt"
#endif

namespace qov {

inline constexpr std::string_view kQovVersion = QOV_VERSION;

}  // namespace qov
