#include "core/extraction.hpp"

#include <array>

namespace qov {

namespace {
constexpr std::array<CallableKind, 12> kKindMap = {
    CallableKind::Function,  CallableKind::Method,      CallableKind::Method,  CallableKind::Method,
    CallableKind::Function,  CallableKind::Constructor, CallableKind::Destructor, CallableKind::Closure,
    CallableKind::Closure,   CallableKind::Method,      CallableKind::Method,  CallableKind::Property};
}  // namespace

std::string_view extracted_kind_name(ExtractedCallableKind kind) {
  return kExtractedCallableKindNames[static_cast<std::size_t>(kind)];
}

CallableKind callable_kind_of(ExtractedCallableKind kind) { return kKindMap[static_cast<std::size_t>(kind)]; }

FileExtraction new_file_extraction(std::string path, std::string language, FileId file) {
  FileExtraction rec;
  rec.path = std::move(path);
  rec.language = std::move(language);
  rec.file = file;
  return rec;
}

}  // namespace qov
