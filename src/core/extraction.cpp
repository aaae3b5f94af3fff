/*
 * Translates plugin-level callable kinds by table lookup, and covers both ends of filling a file
 * record: creating it with its identity set, and releasing spare list capacity afterwards.
 */
#include "core/extraction.hpp"

#include <array>

namespace qov {

namespace {
// Indexed by ExtractedCallableKind, so the order must follow that enum: AsyncFunction is 4 and
// gives Function.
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

void trim_extraction_room(FileExtraction& record) {
  const auto trim = [](auto& list) {
    // Shrinking may reallocate, so pointers and iterators into the lists must not be kept across
    // this call.
    if (list.capacity() > list.size()) list.shrink_to_fit();
  };
  // Lists are named one by one; a new one needs its own line. `call_enclosing` is not trimmed
  // here.
  trim(record.callables);
  trim(record.calls);
  trim(record.imports);
  trim(record.type_bindings);
  trim(record.field_types);
  trim(record.macro_aliases);
  trim(record.member_pointers);
  trim(record.reexports);
  trim(record.dynamic_uses);
  trim(record.unreachable);
  trim(record.symbol_links);
  trim(record.class_bases);
  trim(record.declaration_links);
  trim(record.type_aliases);
  trim(record.hinted_calls);
  trim(record.class_attribute_calls);
}

}  // namespace qov
