/*
 * Maps a raw kind byte to its name or its CallableKind, and starts one file's extraction record.
 */
#include "lang/extraction.hpp"

#include <array>

namespace qov {

namespace {
// Indexed by the raw byte, so the order is fixed: 5 gives Constructor, while 1, 2, 3, 9 and 10 all
// give Method.
constexpr std::array<CallableKind, 12> kKindMap = {
    CallableKind::Function,  CallableKind::Method,      CallableKind::Method,  CallableKind::Method,
    CallableKind::Function,  CallableKind::Constructor, CallableKind::Destructor, CallableKind::Closure,
    CallableKind::Closure,   CallableKind::Method,      CallableKind::Method,  CallableKind::Property};
}  // namespace

// A byte of 12 or more gets the name at 0, matching the Function fallback of callable_kind_of.
std::string_view extracted_kind_name(std::uint8_t kind) {
  return kind < kKindMap.size() ? kExtractedCallableKindNames[kind] : kExtractedCallableKindNames[0];
}

CallableKind callable_kind_of(std::uint8_t kind) {
  return kind < kKindMap.size() ? kKindMap[kind] : CallableKind::Function;
}

FileExtraction new_file_extraction(std::string path, std::string language, FileId file) {
  FileExtraction rec;
  rec.path = std::move(path);
  rec.language = std::move(language);
  rec.file = file;
  return rec;
}

}  // namespace qov
