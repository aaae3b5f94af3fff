/*
 * Binds each grammar id to the C function that returns its tree-sitter language. The table stores
 * function pointers, so building it calls none of them; grammar_language finds a row by binary
 * search and only then calls its function, while linked_grammars hands out the whole table. A new
 * grammar needs both a declaration in the extern block and a row at its sorted place.
 */
#include "lang/grammars.hpp"

#include <algorithm>

extern "C" {
// C linkage keeps these names unmangled, so they match the symbols the grammars' C parsers export.
// A grammar named in the table but not linked fails at link time, not at run time.
const TSLanguage* tree_sitter_asm(void);
const TSLanguage* tree_sitter_bash(void);
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_c_sharp(void);
const TSLanguage* tree_sitter_clojure_orchard(void);
const TSLanguage* tree_sitter_cmake(void);
const TSLanguage* tree_sitter_cpp(void);
const TSLanguage* tree_sitter_dart(void);
const TSLanguage* tree_sitter_elixir(void);
const TSLanguage* tree_sitter_erlang(void);
const TSLanguage* tree_sitter_fortran(void);
const TSLanguage* tree_sitter_fsharp(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_graphql(void);
const TSLanguage* tree_sitter_groovy(void);
const TSLanguage* tree_sitter_haskell(void);
const TSLanguage* tree_sitter_hcl(void);
const TSLanguage* tree_sitter_java(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_julia(void);
const TSLanguage* tree_sitter_kivy(void);
const TSLanguage* tree_sitter_kotlin(void);
const TSLanguage* tree_sitter_lean(void);
const TSLanguage* tree_sitter_lua(void);
const TSLanguage* tree_sitter_nix(void);
const TSLanguage* tree_sitter_objc(void);
const TSLanguage* tree_sitter_ocaml(void);
const TSLanguage* tree_sitter_ocaml_interface(void);
const TSLanguage* tree_sitter_perl(void);
const TSLanguage* tree_sitter_php(void);
const TSLanguage* tree_sitter_powershell(void);
const TSLanguage* tree_sitter_proto(void);
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_r(void);
const TSLanguage* tree_sitter_ruby(void);
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_scala(void);
const TSLanguage* tree_sitter_smithy(void);
const TSLanguage* tree_sitter_solidity(void);
const TSLanguage* tree_sitter_starlark(void);
const TSLanguage* tree_sitter_swift(void);
const TSLanguage* tree_sitter_tsx(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_verilog(void);
const TSLanguage* tree_sitter_vhdl(void);
const TSLanguage* tree_sitter_yaml(void);
const TSLanguage* tree_sitter_zig(void);
}

namespace qov {
namespace {

// Sorted by id; a test keeps it sorted and free of duplicates.
constexpr LinkedGrammar kGrammars[] = {
    {"asm", tree_sitter_asm},
    {"bash", tree_sitter_bash},
    {"c", tree_sitter_c},
    {"c_sharp", tree_sitter_c_sharp},
    {"clojure_orchard", tree_sitter_clojure_orchard},
    {"cmake", tree_sitter_cmake},
    {"cpp", tree_sitter_cpp},
    {"dart", tree_sitter_dart},
    {"elixir", tree_sitter_elixir},
    {"erlang", tree_sitter_erlang},
    {"fortran", tree_sitter_fortran},
    {"fsharp", tree_sitter_fsharp},
    {"go", tree_sitter_go},
    {"graphql", tree_sitter_graphql},
    {"groovy", tree_sitter_groovy},
    {"haskell", tree_sitter_haskell},
    {"hcl", tree_sitter_hcl},
    {"java", tree_sitter_java},
    {"javascript", tree_sitter_javascript},
    {"julia", tree_sitter_julia},
    {"kivy", tree_sitter_kivy},
    {"kotlin", tree_sitter_kotlin},
    {"lean", tree_sitter_lean},
    {"lua", tree_sitter_lua},
    {"nix", tree_sitter_nix},
    {"objc", tree_sitter_objc},
    {"ocaml", tree_sitter_ocaml},
    {"ocaml_interface", tree_sitter_ocaml_interface},
    {"perl", tree_sitter_perl},
    {"php", tree_sitter_php},
    {"powershell", tree_sitter_powershell},
    {"proto", tree_sitter_proto},
    {"python", tree_sitter_python},
    {"r", tree_sitter_r},
    {"ruby", tree_sitter_ruby},
    {"rust", tree_sitter_rust},
    {"scala", tree_sitter_scala},
    {"smithy", tree_sitter_smithy},
    {"solidity", tree_sitter_solidity},
    {"starlark", tree_sitter_starlark},
    {"swift", tree_sitter_swift},
    {"tsx", tree_sitter_tsx},
    {"typescript", tree_sitter_typescript},
    {"verilog", tree_sitter_verilog},
    {"vhdl", tree_sitter_vhdl},
    {"yaml", tree_sitter_yaml},
    {"zig", tree_sitter_zig},
};

}  // namespace

// The span views a static constant array, so it stays valid for the whole run and callers need not
// copy it.
std::span<const LinkedGrammar> linked_grammars() { return kGrammars; }

// The id must match exactly, including case; an unknown or empty id yields null, which callers
// must check before using the language.
const TSLanguage* grammar_language(std::string_view id) {
  // The search relies on the rows being in byte order: "_" sorts before lower-case letters, so
  // "c_sharp" stands before "clojure_orchard", and a prefix such as "ocaml" comes before
  // "ocaml_interface". A row out of place could make ids that are in the table come back as null.
  const auto it = std::lower_bound(std::begin(kGrammars), std::end(kGrammars), id,
                                   [](const LinkedGrammar& g, std::string_view key) { return g.id < key; });
  // lower_bound gives the first id not less than the key, which need not be equal: "tsq" lands on
  // "tsx" and is rejected here. A key past "zig" gives the end, so that test must come first,
  // before the iterator is read.
  if (it == std::end(kGrammars) || it->id != id) return nullptr;
  return it->language();
}

}  // namespace qov
