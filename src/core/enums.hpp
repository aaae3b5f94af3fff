// The enumerations of the graph records and their written texts.
//
// Discriminant order is part of the saved document's contract: a value's position in its
// text table is its number. `*_from_text` accepts exactly the written text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/sparse_text.hpp"

namespace qov {

enum class CallableKind : std::uint8_t { Function, Method, Constructor, Destructor, Closure, Property, Group };
// Unknown sits at 0, so a zero-initialised value reads as "no visibility known" rather than as a
// real level.
enum class Visibility : std::uint8_t { Unknown, Public, Internal, Protected, Private };
enum class TestRole : std::uint8_t { Case, Fixture, Support };
enum class TestFileRule : std::uint8_t { Directory, FileName, LanguageRule };
enum class Confidence : std::uint8_t { High, Medium, Low };
enum class ViaKind : std::uint8_t { Direct, Dynamic, Reference, External, Stdlib, Ffi, Descriptor, FrameworkEntry };
enum class EntryKind : std::uint8_t { Network, Queue, Schedule, Cli, Ffi, Lifecycle, Test, Public };
enum class ReceiverProvenance : std::uint8_t { None, ParamAnnotation, FieldType, Initializer };

// The length is written out, so a new enumerator needs both its text here and a larger count. With
// the count raised but the text forgotten, the array still compiles and its last entry is an empty
// view.
inline constexpr std::array<std::string_view, 7> kCallableKindTexts = {
    "function", "method", "constructor", "destructor", "closure", "property", "group"};
inline constexpr std::array<std::string_view, 5> kVisibilityTexts = {
    "unknown", "public", "internal", "protected", "private"};
inline constexpr std::array<std::string_view, 3> kTestRoleTexts = {"case", "fixture", "support"};
inline constexpr std::array<std::string_view, 3> kTestFileRuleTexts = {"directory", "file-name", "language-rule"};
inline constexpr std::array<std::string_view, 3> kConfidenceTexts = {"high", "medium", "low"};
// "framework_entry" takes an underscore where the other tables join words with a hyphen
// ("file-name", "field-type"). Reading back compares whole texts, so "framework-entry" would not
// be recognised.
inline constexpr std::array<std::string_view, 8> kViaTexts = {
    "direct", "dynamic", "reference", "external", "stdlib", "ffi", "descriptor", "framework_entry"};
inline constexpr std::array<std::string_view, 8> kEntryKindTexts = {
    "network", "queue", "schedule", "cli", "ffi", "lifecycle", "test", "public"};
inline constexpr std::array<std::string_view, 4> kReceiverProvenanceTexts = {
    "none", "param-annotation", "field-type", "initializer"};

namespace detail {
// The value must be one of the declared enumerators, since the index is not checked against N.
// TestFileRule::FileName is 1 and gives "file-name". The view points at a string literal, so it
// never dangles.
template <class E, std::size_t N>
constexpr std::string_view enum_text(const std::array<std::string_view, N>& table, E value) {
  return table[static_cast<std::size_t>(value)];
}
// E appears only in the return type and cannot be deduced, so the callers name it explicitly.
template <class E, std::size_t N>
constexpr std::optional<E> enum_from_text(const std::array<std::string_view, N>& table, std::string_view text) {
  // The matching position becomes the enumerator: "medium" is found at i = 1 and gives
  // Confidence::Medium. Other capitals or surrounding spaces match nothing and end in nullopt.
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}
}  // namespace detail

// Each overload ties one enum to its own table, so the argument's type picks the texts and a
// caller cannot pair a value with the wrong list.
constexpr std::string_view text_of(CallableKind v) { return detail::enum_text(kCallableKindTexts, v); }
constexpr std::string_view text_of(Visibility v) { return detail::enum_text(kVisibilityTexts, v); }
constexpr std::string_view text_of(TestRole v) { return detail::enum_text(kTestRoleTexts, v); }
constexpr std::string_view text_of(TestFileRule v) { return detail::enum_text(kTestFileRuleTexts, v); }
constexpr std::string_view text_of(Confidence v) { return detail::enum_text(kConfidenceTexts, v); }
constexpr std::string_view text_of(ViaKind v) { return detail::enum_text(kViaTexts, v); }
constexpr std::string_view text_of(EntryKind v) { return detail::enum_text(kEntryKindTexts, v); }
constexpr std::string_view text_of(ReceiverProvenance v) { return detail::enum_text(kReceiverProvenanceTexts, v); }

// Declared without a body on purpose of use: only the specialisations below can be called, and an
// enum lacking one fails at link time.
template <class E>
std::optional<E> enum_from_text(std::string_view text);
// A full specialisation is not implicitly inline; without the keyword, every source file including
// this header would define it again and the link would fail.
template <> inline std::optional<CallableKind> enum_from_text(std::string_view t) { return detail::enum_from_text<CallableKind>(kCallableKindTexts, t); }
template <> inline std::optional<Visibility> enum_from_text(std::string_view t) { return detail::enum_from_text<Visibility>(kVisibilityTexts, t); }
template <> inline std::optional<TestRole> enum_from_text(std::string_view t) { return detail::enum_from_text<TestRole>(kTestRoleTexts, t); }
template <> inline std::optional<TestFileRule> enum_from_text(std::string_view t) { return detail::enum_from_text<TestFileRule>(kTestFileRuleTexts, t); }
template <> inline std::optional<Confidence> enum_from_text(std::string_view t) { return detail::enum_from_text<Confidence>(kConfidenceTexts, t); }
template <> inline std::optional<ViaKind> enum_from_text(std::string_view t) { return detail::enum_from_text<ViaKind>(kViaTexts, t); }
template <> inline std::optional<EntryKind> enum_from_text(std::string_view t) { return detail::enum_from_text<EntryKind>(kEntryKindTexts, t); }
template <> inline std::optional<ReceiverProvenance> enum_from_text(std::string_view t) { return detail::enum_from_text<ReceiverProvenance>(kReceiverProvenanceTexts, t); }

// How an edge was established. Three kinds carry a `family` text chosen by the pass.
struct Via {
  ViaKind kind = ViaKind::Direct;
  SparseText family;  // only meaningful for Ffi, Descriptor and FrameworkEntry

  // Static, so a kind can be tested before a Via exists. Nothing here enforces the rule on
  // `family`.
  static bool carries_family(ViaKind k) {
    return k == ViaKind::Ffi || k == ViaKind::Descriptor || k == ViaKind::FrameworkEntry;
  }
  // Compares `family` whatever the kind is, so a text left on a Direct edge makes it differ from a
  // plain Direct one.
  friend bool operator==(const Via&, const Via&) = default;
};

}  // namespace qov
