// The operations that plugin files supply to their rows (lang/plugin_rows.cpp): each
// plugin's extract function and the check of its grammar table, defined in
// src/lang/plugins/<id>.cpp (OpenAPI and AsyncAPI in structured.cpp).
//
// An extract function never fails: whatever the tree holds, it returns a record with the
// given path, its plugin's id as language and `file` as given (at worst with every list
// empty); a null tree gives that empty record. It reads the tree and the source only, so
// any number of files may be extracted at once on different threads.
#pragma once

#include <optional>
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
// The source with the `actual` modifier of every property blanked: the grammar rejects it after
// another modifier or an annotation in a primary constructor (`internal actual val data:
// ByteArray`). None when the source has no such modifier.
std::optional<std::string> kotlin_text_to_parse(std::string_view source, std::string_view path);

FileExtraction kivy_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source);
std::vector<std::string> kivy_grammar_gaps(const TSLanguage* language);

FileExtraction go_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                          std::string_view source);
std::vector<std::string> go_grammar_gaps(const TSLanguage* language);

FileExtraction hcl_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source);
std::vector<std::string> hcl_grammar_gaps(const TSLanguage* language);

FileExtraction solidity_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                std::string_view source);
std::vector<std::string> solidity_grammar_gaps(const TSLanguage* language);

// Fixed-form source (".f", ".for") as free form of the same length: see fortran.cpp.
std::optional<std::string> fortran_text_to_parse(std::string_view source, std::string_view path);
FileExtraction fortran_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source);
std::vector<std::string> fortran_grammar_gaps(const TSLanguage* language);

FileExtraction verilog_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source);
std::vector<std::string> verilog_grammar_gaps(const TSLanguage* language);

FileExtraction vhdl_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source);
std::vector<std::string> vhdl_grammar_gaps(const TSLanguage* language);

FileExtraction ruby_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source);
std::vector<std::string> ruby_grammar_gaps(const TSLanguage* language);

FileExtraction php_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source);
std::vector<std::string> php_grammar_gaps(const TSLanguage* language);

FileExtraction csharp_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source);
std::vector<std::string> csharp_grammar_gaps(const TSLanguage* language);
// The source with the conditional directives inside a list (a base list, arguments, enum
// members continued under `#if`) blanked, which the grammar does not take there. None when
// the source has no such directive.
std::optional<std::string> csharp_text_to_parse(std::string_view source, std::string_view path);
// The CLR name of a C# predefined type keyword (`string` is String, `int` Int32): what a value
// of it is when a call is made on it or it is handed to an overload. Empty for any other
// word (`dynamic`, `void`, a type's own name).
std::string_view csharp_clr_name(std::string_view keyword);

FileExtraction bash_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source);
std::vector<std::string> bash_grammar_gaps(const TSLanguage* language);

FileExtraction perl_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source);
std::vector<std::string> perl_grammar_gaps(const TSLanguage* language);
// The source with every one-sigil sub prototype (`sub f ($) {`) written `(*)`, which the
// grammar reads as a prototype: it reads `$)` as the variable of that name and loses the
// sub and those after it. None when the source has no such prototype.
std::optional<std::string> perl_text_to_parse(std::string_view source, std::string_view path);

FileExtraction lua_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source);
std::vector<std::string> lua_grammar_gaps(const TSLanguage* language);

// An R Markdown file (".Rmd") with everything outside its R chunks blanked.
std::optional<std::string> r_text_to_parse(std::string_view source, std::string_view path);
FileExtraction r_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source);
std::vector<std::string> r_grammar_gaps(const TSLanguage* language);

FileExtraction powershell_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                  std::string_view source);
std::vector<std::string> powershell_grammar_gaps(const TSLanguage* language);

FileExtraction julia_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source);
std::vector<std::string> julia_grammar_gaps(const TSLanguage* language);

FileExtraction cmake_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source);
std::vector<std::string> cmake_grammar_gaps(const TSLanguage* language);

FileExtraction proto_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source);
std::vector<std::string> proto_grammar_gaps(const TSLanguage* language);

FileExtraction graphql_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source);
std::vector<std::string> graphql_grammar_gaps(const TSLanguage* language);

FileExtraction starlark_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                                std::string_view source);
std::vector<std::string> starlark_grammar_gaps(const TSLanguage* language);

// A copy in which no `//` inside a string reads as a comment.
std::optional<std::string> smithy_text_to_parse(std::string_view source, std::string_view path);
FileExtraction smithy_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source);
std::vector<std::string> smithy_grammar_gaps(const TSLanguage* language);

FileExtraction erlang_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source);
std::vector<std::string> erlang_grammar_gaps(const TSLanguage* language);
FileExtraction elixir_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                              std::string_view source);
std::vector<std::string> elixir_grammar_gaps(const TSLanguage* language);
// A literate file (".lhs") with its prose blanked and its bird tracks removed.
std::optional<std::string> haskell_text_to_parse(std::string_view source, std::string_view path);
FileExtraction haskell_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source);
std::vector<std::string> haskell_grammar_gaps(const TSLanguage* language);
FileExtraction clojure_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                               std::string_view source);
std::vector<std::string> clojure_grammar_gaps(const TSLanguage* language);
FileExtraction nix_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source);
std::vector<std::string> nix_grammar_gaps(const TSLanguage* language);
FileExtraction lean_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source);
std::vector<std::string> lean_grammar_gaps(const TSLanguage* language);

// A copy without the lone `extern "C" {` and `}` lines of a header's C++ guards.
std::optional<std::string> c_text_to_parse(std::string_view source, std::string_view path);
FileExtraction c_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source);
std::vector<std::string> c_grammar_gaps(const TSLanguage* language);
FileExtraction cpp_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                           std::string_view source);
std::vector<std::string> cpp_grammar_gaps(const TSLanguage* language);
FileExtraction objc_extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source);
std::vector<std::string> objc_grammar_gaps(const TSLanguage* language);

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
