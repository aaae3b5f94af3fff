/*
 * Keeps one constant row of dead-code settings per language and finds a row by language id. The
 * name lists hold functions and methods that a runtime or framework calls by name, so a missing
 * call in the source does not prove them dead. The note lists word the kinds of use that go unseen
 * in a language. The rows tie these lists to a test-name rule and a tier rule, and the lookup is a
 * binary search that depends on the rows' order.
 */
#include "resolve/deadcode/language_table.hpp"

#include <algorithm>
#include <array>

namespace qov {
namespace {

using Names = std::span<const std::string_view>;

// The Go runtime runs init when a package is initialised, and the go test tool runs TestMain,
// neither through a call in the source.
constexpr std::string_view kGoMain[] = {"init", "TestMain"};
constexpr std::string_view kOtpMain[] = {"start", "start_link", "init"};
constexpr std::string_view kNativeMain[] = {"_start", "WinMain", "DllMain"};
constexpr std::string_view kStartOnly[] = {"_start"};

// OTP behaviour callbacks; init is one too, but it sits in kOtpMain, which the elixir and erlang
// rows also use.
constexpr std::string_view kOtpLifecycle[] = {"handle_call", "handle_cast",  "handle_info",
                                              "terminate",   "code_change", "handle_continue"};
constexpr std::string_view kJavaLifecycle[] = {"main",    "run",     "call",    "onCreate",
                                               "onStart", "onResume", "onPause", "onDestroy"};
// The Java list without "call".
constexpr std::string_view kKotlinLifecycle[] = {"main", "run", "onCreate", "onStart", "onResume", "onPause", "onDestroy"};
// Methods of the standard library's interfaces, which the library calls through them.
constexpr std::string_view kGoLifecycle[] = {
    "Error",       "String",        "GoString",     "Format",          "Len",         "Less",
    "Swap",        "ServeHTTP",     "Read",         "Write",           "Close",       "Seek",
    "ReadFrom",    "WriteTo",       "ReadAt",       "WriteAt",         "Unwrap",      "Is",
    "As",          "Timeout",       "Temporary",    "MarshalJSON",     "UnmarshalJSON", "MarshalText",
    "UnmarshalText", "MarshalBinary", "UnmarshalBinary", "MarshalXML", "UnmarshalXML", "Scan"};
// C# reaches these implicitly: using blocks call Dispose, string formatting calls ToString, and
// hashed collections call GetHashCode and Equals.
constexpr std::string_view kCsharpLifecycle[] = {"Main", "Dispose", "ToString", "Equals", "GetHashCode"};
// Methods the JavaScript runtime calls by their names: conversions (JSON.stringify, `+x`,
// template strings), the iteration and disposal protocols (for-of, spreads, `using`) and a
// custom element's callbacks.
constexpr std::string_view kJsLifecycle[] = {
    "toJSON",          "valueOf",           "[Symbol.iterator]",        "[Symbol.asyncIterator]",
    "[Symbol.toPrimitive]", "[Symbol.toStringTag]", "[Symbol.hasInstance]", "[Symbol.dispose]",
    "[Symbol.asyncDispose]", "connectedCallback", "disconnectedCallback", "attributeChangedCallback"};
constexpr std::string_view kSwiftLifecycle[] = {"viewDidLoad", "viewWillAppear", "applicationDidFinishLaunching"};
constexpr std::string_view kObjcLifecycle[] = {"viewDidLoad", "applicationDidFinishLaunching"};

// The escapes spell the three UTF-8 bytes of an ellipsis. A hex escape swallows every hex digit
// after it, so the last one must not be followed directly by a digit or a letter from a to f.
constexpr std::string_view kRustNotes[] = {
    "calls inside macro arguments (format!, writeln!, vec!, assert_eq!)",
    "symbols named only in attribute string literals (#[serde(deserialize_with = \"\xE2\x80\xA6\")])"};
constexpr std::string_view kPythonNotes[] = {"getattr/setattr and other string-dispatched calls"};
constexpr std::string_view kJsNotes[] = {"obj[expr] dynamic property access"};
constexpr std::string_view kKivyNotes[] = {"ids.foo lookups", "canvas instruction properties",
                                           "#:include files are not followed",
                                           "KV embedded in Python strings (`Builder.load_string`) is not seen"};

using R = DeadCodeLanguageRow;
constexpr TestNameRule kPrefix = TestNameRule::TestPrefix;
constexpr TierRule kCaps = TierRule::ByCapabilities;
constexpr TierRule kScript = TierRule::ScriptDriven;
constexpr TierRule kDescriptor = TierRule::Descriptor;

// Rows must stay in ascending byte order of id, or the binary search can miss one and silently
// hand out the default row: "dart" would go between "csharp" and "elixir". The values are
// positional, {} means an empty list, and the last two flags, written only for kivy and rust,
// otherwise take their defaults. The array's size is deduced from the rows.
const std::array kRows = {
    R{"asm", kStartOnly, {}, kPrefix, false, kCaps, {}},
    R{"asyncapi", {}, {}, kPrefix, false, kDescriptor, {}},
    R{"bash", {}, {}, kPrefix, false, kScript, {}},
    R{"c", kNativeMain, {}, kPrefix, false, kCaps, {}},
    R{"cmake", {}, {}, kPrefix, false, kScript, {}},
    R{"cpp", kNativeMain, {}, kPrefix, false, kCaps, {}},
    R{"csharp", {}, kCsharpLifecycle, kPrefix, false, kCaps, {}},
    R{"elixir", kOtpMain, kOtpLifecycle, kPrefix, false, kCaps, {}},
    R{"erlang", kOtpMain, kOtpLifecycle, kPrefix, false, kCaps, {}},
    R{"go", kGoMain, kGoLifecycle, TestNameRule::Go, false, kCaps, {}},
    R{"graphql", {}, {}, kPrefix, false, kDescriptor, {}},
    R{"hcl", {}, {}, kPrefix, false, kScript, {}},
    R{"java", {}, kJavaLifecycle, kPrefix, false, kCaps, {}},
    R{"javascript", {}, kJsLifecycle, kPrefix, true, kCaps, kJsNotes},
    R{"kivy", {}, {}, kPrefix, false, kCaps, kKivyNotes, true, false},
    R{"kotlin", {}, kKotlinLifecycle, kPrefix, false, kCaps, {}},
    R{"lua", {}, {}, kPrefix, true, kCaps, {}},
    R{"nix", {}, {}, kPrefix, false, kScript, {}},
    R{"objc", {}, kObjcLifecycle, kPrefix, false, kCaps, {}},
    R{"openapi", {}, {}, kPrefix, false, kDescriptor, {}},
    R{"perl", {}, {}, kPrefix, false, kScript, {}},
    R{"php", {}, {}, kPrefix, true, kCaps, {}},
    R{"powershell", {}, {}, kPrefix, false, kScript, {}},
    R{"proto", {}, {}, kPrefix, false, kDescriptor, {}},
    R{"python", {}, {}, TestNameRule::Python, true, kCaps, kPythonNotes},
    R{"r", {}, {}, kPrefix, false, kScript, {}},
    R{"ruby", {}, {}, TestNameRule::Ruby, true, kCaps, {}},
    R{"rust", kStartOnly, {}, TestNameRule::None, false, kCaps, kRustNotes, false, true},
    R{"smithy", {}, {}, kPrefix, false, kDescriptor, {}},
    R{"starlark", {}, {}, kPrefix, false, kScript, {}},
    R{"swift", {}, kSwiftLifecycle, kPrefix, false, kCaps, {}},
    R{"typescript", {}, kJsLifecycle, kPrefix, true, kCaps, kJsNotes},
    R{"zig", kStartOnly, {}, kPrefix, false, kCaps, {}},
};

// Shared answer for every language without a row, built from the row type's own defaults.
const R kDefaultRow{};

}  // namespace

// Views the static table in ascending id order; the default row is not part of it.
std::span<const DeadCodeLanguageRow> deadcode_language_rows() { return kRows; }

// Never fails, and the reference stays valid because both possible targets are static. The match
// is exact and case-sensitive: "Python" gets the default row.
const DeadCodeLanguageRow& deadcode_language_row(std::string_view language) {
  const auto it = std::lower_bound(kRows.begin(), kRows.end(), language,
                                   [](const R& row, std::string_view id) { return row.id < id; });
  // The search yields the first id not below the language, which may be another one: "cobol" lands
  // on "cpp", so the ids are compared. An id past "zig" yields end(), which must be ruled out
  // before the dereference.
  return it != kRows.end() && it->id == language ? *it : kDefaultRow;
}

}  // namespace qov
