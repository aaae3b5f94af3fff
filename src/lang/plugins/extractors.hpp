// The operations that plugin files supply to their rows (lang/plugin_rows.cpp): each
// plugin's extract function and the check of its grammar table, defined in
// src/lang/plugins/<id>.cpp (OpenAPI and AsyncAPI in structured.cpp).
//
// An extract function never fails: whatever the tree holds, it returns a record with the
// given path, its plugin's id as language and `file` as given (at worst with every list
// empty); a null tree gives that empty record. It reads the tree and the source only, so
// any number of files may be extracted at once on different threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"
#include "core/ids.hpp"

namespace qov {

FileExtraction python_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source);
std::vector<std::string> python_grammar_gaps(const TSLanguage* language);

FileExtraction rust_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source);
std::vector<std::string> rust_grammar_gaps(const TSLanguage* language);
FileExtraction javascript_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                  std::string_view source);
std::vector<std::string> javascript_grammar_gaps(const TSLanguage* language);
FileExtraction typescript_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                  std::string_view source);
std::vector<std::string> typescript_grammar_gaps(const TSLanguage* language);
FileExtraction java_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source);
std::vector<std::string> java_grammar_gaps(const TSLanguage* language);

FileExtraction kotlin_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source);
std::vector<std::string> kotlin_grammar_gaps(const TSLanguage* language);

FileExtraction go_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                          std::string_view source);
std::vector<std::string> go_grammar_gaps(const TSLanguage* language);

FileExtraction asm_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source);
std::vector<std::string> asm_grammar_gaps(const TSLanguage* language);

FileExtraction swift_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source);
std::vector<std::string> swift_grammar_gaps(const TSLanguage* language);

FileExtraction scala_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source);
std::vector<std::string> scala_grammar_gaps(const TSLanguage* language);

FileExtraction dart_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source);
std::vector<std::string> dart_grammar_gaps(const TSLanguage* language);

FileExtraction groovy_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source);
std::vector<std::string> groovy_grammar_gaps(const TSLanguage* language);

FileExtraction zig_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source);
std::vector<std::string> zig_grammar_gaps(const TSLanguage* language);

FileExtraction ocaml_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source);
std::vector<std::string> ocaml_grammar_gaps(const TSLanguage* language);

FileExtraction fsharp_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source);
std::vector<std::string> fsharp_grammar_gaps(const TSLanguage* language);

FileExtraction openapi_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source);
FileExtraction asyncapi_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                std::string_view source);

}  // namespace qov
