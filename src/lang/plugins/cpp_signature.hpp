// The canonical parameter-and-qualifier text of a C, C++ or Objective-C signature, which
// the declaration linker compares byte for byte: parameter names, default arguments,
// comments, spacing and "std::" prefixes are dropped and arrays count as pointers, so a
// prototype and its definition agree however each one spells its parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qov {

// "qualifiers|param|param..." ("|int|int" for int add(int a, int b), "const|" for
// void draw() const override); none when the text has no "(" or the first "(" is never
// closed. Pure; never fails.
std::optional<std::string> cpp_signature(std::string_view hint);

// `text` without the first occurrence of `keyword` and the parenthesised group right after
// it (leading white space allowed); unchanged when there is no such group.
std::string strip_keyword_call(std::string_view text, std::string_view keyword);

// A non-empty ASCII identifier that is not a built-in type word.
bool is_param_name(std::string_view word);

// `text` with every angle-bracket group removed (Box<T>::get gives Box::get); a '>' with
// no group open is kept.
std::string strip_template_args(std::string_view text);

}  // namespace qov
