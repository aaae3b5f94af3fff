#include "resolve/intra_file.hpp"

namespace qov {

FileResolveResult resolve_file_step(const FileExtraction& record, const CallableIndex&, std::uint32_t,
                                    const StringSet&) {
  FileResolveResult out;
  out.language = record.language;
  out.file = record.file;
  // Intra-file resolution joins here with the resolver, followed by the standard-library/
  // external classification of what it leaves unresolved, which reads the file's
  // import_facts_per_file tables. Until then nothing is resolved or classified.
  return out;
}

}  // namespace qov
