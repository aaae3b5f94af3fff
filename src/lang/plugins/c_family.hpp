// What the C, C++ and Objective-C plugins record the same way: a callable spanning a whole
// declaration or definition node, and an include directive as an import fact.
//
// Pure functions of their arguments; any worker may call them at any time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/extraction.hpp"

namespace qov {

// A callable for `node`: both names, the one-line signature of the node's whole text, its
// lines and bytes, the definition flag and the kind. Tags and base types stay empty.
ExtractedCallable c_family_callable(TSNode node, std::string_view source, std::string name,
                                    std::string qualified_name, std::uint8_t is_definition,
                                    ExtractedCallableKind kind);

// The text without its C and C++ comments, each replaced by one blank; string and character
// literals are copied as they are. A line comment's line feed stays.
std::string without_c_comments(std::string_view text);

// The tags that words before the body of a C or C++ function's node (or its end, for a
// prototype) give it, appended to `c.attributes` in this order: the CUDA qualifiers
// "__global__", "__device__" and "__host__", then "JNIEXPORT", the mark of a
// function that a Java native method binds to. JNIEXPORT is also looked for before the node
// on its first line: the grammar, which knows no macros, can leave `JNIEXPORT jint` out of
// the definition it recovers. A word is a maximal run of letters, digits and '_'.
void append_head_tags(ExtractedCallable& c, TSNode node, std::string_view source);

// A directive node (a function-like macro) owns the line feed that ends it; the callable
// ends before it, on the directive's last line.
void end_before_final_line_break(ExtractedCallable& c, std::string_view source);

// The import of an include directive whose path node is `path` (null: nothing). A quoted
// path ("string_literal" or "string_content") loses every double quote at both ends and
// gives "include"; an angle-bracket path ("system_lib_string") loses every '<' and '>' at
// both ends and gives "system-include"; any other path kind, or an empty target, gives
// nothing. Line and byte are the directive's. Returns whether a fact was appended.
bool push_c_include(FileExtraction& out, TSNode directive, TSNode path, std::string_view source);

}  // namespace qov

namespace qov {

// C++ source made ready for the parser, which knows no macros: three shapes of macro word (a
// word of upper-case letters, digits and '_' with at least one letter) are blanked, byte for
// byte, so that offsets and lines stay those of the file:
// - an export macro between `class` or `struct` and the class's name, followed by `{`, `:`,
//   `final` or `;` (`class API_EXPORT Widget : public Base {`), which would make the class a
//   function whose body holds the members as statements;
// - macros where a declaration starts, before its own words (`FMT_CONSTEXPR FMT_INLINE auto
//   f(...)`, `API void g()`), which make the parser recover over the code that follows;
// - a macro alone on its line where a declaration may start (`FMT_BEGIN_NAMESPACE`), which
//   would join the declaration after it;
// - an annotation with its arguments after a declarator, before `;`, `=`, `,` or `{`
//   (`MemTable* imm_ GUARDED_BY(mutex_);`), which would hide the member's type.
// Directives, comments and literals are passed over. Returns the blanked copy, or none when
// there is nothing to blank. Linear in the text's size.
std::optional<std::string> blank_cpp_macros(std::string_view text);

}  // namespace qov
