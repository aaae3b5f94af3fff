// Swift argument labels: part of a function's name, so they tell overloads apart that take
// as many arguments (`getFilePath(customDirectory:fileExtension:)` and
// `getFilePath(fileExtension:)`, `init(_:)` and `init(stringLiteral:)`).
//
// The plugin writes a call's labels as `(a:_:b:)` ("_" for an argument without a label,
// "{" for a trailing closure, a '"' after the label of a string literal) in the site's
// `string_hint`; these helpers compare them with a
// declaration's parameter list. Pure text work; safe from every thread.
#pragma once

#include <string_view>

namespace qov {

// Whether a Swift declaration (`func f(_ x: Int, to y: Int = 0)`, `init(segments: [String])`)
// takes a call with `labels`: each argument in order fills the next parameter of its label,
// parameters with a default value may be passed over, a trailing closure fills the next
// parameter left, and no parameter without a default stays unfilled. True when the
// signature has no parameter list to read or `labels` is no label list.
bool swift_takes_labels(std::string_view signature, std::string_view labels);

// `swift_takes_labels`, and every string literal lands on a parameter of a text type (String,
// Substring, Any, a generic parameter): of overloads with the same labels
// (`createError(_:_:)` taking a String? or an Error), the ones a literal argument fits.
bool swift_fits_literals(std::string_view signature, std::string_view labels);

}  // namespace qov
