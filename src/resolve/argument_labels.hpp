// Swift argument labels: part of a function's name, so they tell overloads apart that take
// as many arguments (`getFilePath(customDirectory:fileExtension:)` and
// `getFilePath(fileExtension:)`, `init(_:)` and `init(stringLiteral:)`).
//
// The plugin writes a call's labels as `(a:_:b:)` ("_" for an argument without a label,
// "{" for a trailing closure, a '"' after the label of a string literal) in the site's
// `string_hint`; `->R` after the list says the result is given to a declared R (`let c:
// Feature = parse(s)`). These helpers compare them with a declaration's parameter list. The
// arguments' types are the shared overload choice's (resolve/overloads.hpp), which reads the
// labels here to match each argument to its parameter. Pure text work; safe from every
// thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extraction.hpp"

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

// The call's labels one per argument ("_" for none, "{" for a trailing closure); empty when
// the text is no label list.
std::vector<std::string_view> swift_call_labels(std::string_view labels);

// How many parameters of the declaration a call with `labels` leaves to their default values
// (or to an empty variadic list); none when it does not take the labels or either cannot be
// read.
std::optional<std::size_t> swift_defaulted(std::string_view signature, std::string_view labels);

// Whether the declaration's result is the type the call's result is given to (true when the
// labels name none).
bool swift_returns_expected(std::string_view signature, std::string_view labels);

// Whether the declaration is the type's own (`static func`, `class func`), called on the type
// rather than on a value of it.
bool swift_type_level(std::string_view signature);

// The type the declaration gives its parameter `name` (the name its body uses), as a plain
// type name (`inout Light` is Light, `Turf.Feature?` Feature: an optional is unwrapped before
// use as a rule); none for another kind of type and for a variadic parameter.
std::optional<std::string_view> swift_parameter_type(std::string_view signature, std::string_view name);

// What a call's receiver is: a type named outright (`Logger.log(...)`, `Self.make()`), a value
// (`self`, a variable, a property, a chain), or none (a bare call).
enum class SwiftReceiver : std::uint8_t { None, Type, Value };

// The receiver of a call of the file, after the receiver propagation: a capitalised plain name
// it did not write in place of a variable is a type.
SwiftReceiver swift_receiver_kind(const FileExtraction& file, const CallSite& site);

// Of the overloads left after the labels (`swift_takes_labels`) and the arguments' types,
// those the call picks, each step narrowing only when some candidates are left by it: the
// ones a string literal fits; the ones whose result is the type the call's result is given
// to; on a type named outright its `static` ones, on a value its instance ones; last, as
// the compiler ranks them, those that leave the fewest parameters to their defaults
// (`resolve()` over `resolve(_ data: [String: Any] = [:])`).
// `signature_of(candidate)` gives a candidate's signature text.
template <class T, class SignatureOf>
void swift_choose_overloads(std::vector<T>& candidates, SignatureOf&& signature_of, std::string_view labels,
                            SwiftReceiver receiver) {
  const auto narrow = [&](auto&& keep) {
    if (candidates.size() < 2) return;
    std::vector<T> kept;
    for (const T& c : candidates) {
      if (keep(c)) kept.push_back(c);
    }
    if (!kept.empty()) candidates = std::move(kept);
  };
  narrow([&](const T& c) { return swift_fits_literals(signature_of(c), labels); });
  narrow([&](const T& c) { return swift_returns_expected(signature_of(c), labels); });
  if (receiver != SwiftReceiver::None) {
    narrow([&](const T& c) { return swift_type_level(signature_of(c)) == (receiver == SwiftReceiver::Type); });
  }
  if (candidates.size() >= 2) {
    // A signature that cannot be read stays: it may leave none.
    std::size_t fewest = SIZE_MAX;
    for (const T& c : candidates) fewest = std::min(fewest, swift_defaulted(signature_of(c), labels).value_or(SIZE_MAX));
    narrow([&](const T& c) {
      const std::optional<std::size_t> left = swift_defaulted(signature_of(c), labels);
      return !left || *left == fewest;
    });
  }
}

}  // namespace qov
