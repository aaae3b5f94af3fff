/*
 * Checks the embedded standard-library name lists, the name sets built from them, and the
 * classifier that sorts a file's unresolved calls into stdlib, external and still unresolved. The
 * list tests hold the embedded text against a table of expected counts and sample names kept in
 * the same order as the text's own table. The set tests then fix how text becomes a set of views
 * and how a dotted name is looked up in one. The classifier tests feed hand-made calls through
 * that lookup together with the program's defined names and the import maps of each call's file,
 * and check the group, the order and the screen mark of what comes out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/external.hpp"
#include "core/stdlib_name_lists.hpp"

namespace qov {
namespace {

// ---- the embedded lists ----

struct ListSpec {
  // The exact key that both the list table and the set lookup must answer to.
  std::string_view language;
  // The number of lines expected in the list, which must equal the number of names in the built
  // set, since neither duplicates nor empty lines are allowed.
  std::size_t count;
  // A sample of names that must be in the built set. It catches an entry swapped for another,
  // which leaves the count unchanged.
  std::vector<std::string_view> telling;
};

// The expected table, built on first use. Its order is part of the test: entry i is compared with
// entry i of stdlib_name_lists(), so a new language has to go in at the same position in both.
const std::vector<ListSpec>& list_specs() {
  // The views point at string literals, which live for the whole run, so holding views in a static
  // table is sound.
  static const std::vector<ListSpec> specs = {
      {"rust", 346, {"Arc", "Vec", "Some", "Err", "PartialOrd", "as_ref", "iter_mut", "unwrap", "clone", "println",
                     "format", "vec", "std"}},
      {"python", 1180, {"print", "len", "open", "os", "sys", "json", "re", "typing", "dataclass", "ExitStack",
                        "listdir", "NotImplementedError"}},
      {"go", 986, {"os/exec", "encoding/json", "crypto/rand", "text/template/parse", "fmt", "Println", "Errorf", "Atoi",
                   "make", "append", "uint32"}},
      {"javascript", 569, {"console", "JSON", "Promise", "fetch", "require", "setTimeout", "getElementById",
                           "stream/consumers", "$&", "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9"}},
      {"typescript", 594, {"Partial", "Record", "Readonly", "Omit", "ReturnType", "delete", "with"}},
      {"java", 399, {"System", "String", "ArrayList", "Optional", "Override", "ClassCastException", "asList",
                     "toCharArray"}},
      {"kotlin", 304, {"buildSet", "checkNotNull", "groupBy", "isNullOrBlank", "MutableList"}},
      {"c", 278, {"printf", "malloc", "free", "memcpy", "strlen", "fopen", "pthread_join", "waitpid"}},
      {"cpp", 553, {"std", "cout", "vector", "string", "make_shared", "move", "lock_guard", "unordered_multimap"}},
      {"csharp", 380, {"System", "Console", "WriteLine", "Task", "CancellationTokenSource", "ThenByDescending",
                       "ToLookup"}},
      {"bash", 170, {".", ":", "[", "echo", "cd", "test", "grep", "sed", "awk", "basename", "yq"}},
      {"ruby", 792, {"puts", "require", "attr_accessor", "each", "map", "new", "raise", "!", "<=>", "block_given?",
                     "chop!", "ARGV", "STDIN"}},
      {"php", 324, {"strlen", "count", "array_map", "json_encode", "isset", "ArrayObject", "Countable"}},
      {"objc", 408, {"NSArray", "UISwitch", "addObserver", "respondsToSelector", "dispatch_group_wait"}},
      {"r", 321, {"abline", "as.character", "do.call", "t.test", "write.csv"}},
      {"swift", 249, {"print", "Calendar", "DispatchSemaphore", "Identifiable", "trimmingCharacters"}},
      {"lua", 123, {"print", "pairs", "ipairs", "require", "string", "table", "xpcall"}},
      {"dart", 394, {"jsonDecode", "putIfAbsent", "FormatException", "UnsupportedError"}},
      {"scala", 248, {"Future", "Actor", "ActorRef", "LinkedHashSet", "reduceLeft", "Tuple6"}},
      {"hcl", 125, {"file", "lookup", "merge", "join", "templatefile", "cidrnetmask", "zipmap"}},
      {"zig", 160, {"mem", "posix", "HashMap", "FixedBufferAllocator", "bufferedWriter"}},
      {"groovy", 339, {"each", "times", "trampoline", "it", "finally", "for"}},
      {"julia", 248, {"\xe2\x88\x9a", "filter!", "setindex!", "UInt64"}},  // √
      {"perl", 167, {"bless", "carp", "catfile", "say", "ucfirst", "weaken"}},
      {"elixir", 252, {"is_binary", "each_with_object", "assert_receive", "moduletag"}},
      {"erlang", 774, {"binary_to_list", "error_logger", "proc_lib", "wxBoxSizer"}},
      {"fortran", 163, {"achar", "c_f_pointer", "command_argument_count", "random_number", "trailz"}},
      {"clojure", 367, {"->", "->>", "add-watch", "zero?", "io/writer", "str/split-lines"}},
      {"haskell", 365, {"curry", "foldl1", "takeMVar", "zipWithM_", "LT"}},
      {"ocaml", 116, {"Buffer", "Hashtbl", "int_of_string", "prerr_string", "Sys"}},
  };
  return specs;
}

// The lines of a list as written, CR LF ends removed; fails the test when a line is not
// ended by CR LF.
std::vector<std::string_view> crlf_lines(std::string_view language, std::string_view text) {
  // The loop cuts one line off the front of the text on each round. "a\r\nb\r\n" gives {"a", "b"};
  // "a\r\nb" gives {"a"} and a test failure for the unended "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    // Leaving the loop here matters: with end at npos, end + 2 would wrap round to 1 and the rest
    // of the text would be eaten a byte at a time.
    if (end == std::string_view::npos) {
      ADD_FAILURE() << language << ": text after the last CR LF: " << text;
      break;
    }
    const std::string_view line = text.substr(0, end);
    // The search above looks for the pair only, so a single CR or LF stays inside the line. The
    // set builder also splits at a bare LF, and its count would then drift from this one.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << language << ": lone CR or LF in " << line;
    lines.push_back(line);
    // Both bytes of the CR LF go, so the next line starts at its first real character.
    text.remove_prefix(end + 2);
  }
  return lines;
}

TEST(StdlibNameLists, TableOrderCountsFormAndTellingEntries) {
  const auto lists = stdlib_name_lists();
  const auto& specs = list_specs();
  // This stops the test on a mismatch because the loop below indexes both tables by the same i.
  ASSERT_EQ(lists.size(), specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const ListSpec& spec = specs[i];
    EXPECT_EQ(lists[i].language, spec.language) << "entry " << i;
    const auto lines = crlf_lines(spec.language, lists[i].text);
    EXPECT_EQ(lines.size(), spec.count) << spec.language;
    const std::set<std::string_view> distinct(lines.begin(), lines.end());
    // A set drops repeats, so "a", "b", "a" would give 2 distinct names against 3 lines.
    EXPECT_EQ(distinct.size(), lines.size()) << spec.language << ": a name repeats";
    EXPECT_FALSE(distinct.contains("")) << spec.language << ": empty line";
    const NameViewSet* set = stdlib_names_for_language(spec.language);
    // A missing set must end the test here, since the next lines read through the pointer.
    ASSERT_NE(set, nullptr) << spec.language;
    // The set's own parsing of the text must find as many names as crlf_lines did, which ties the
    // two readings together.
    EXPECT_EQ(set->size(), spec.count) << spec.language;
    for (std::string_view name : spec.telling) EXPECT_TRUE(set->contains(name)) << spec.language << ": " << name;
  }
}

TEST(StdlibNameLists, RelationsBetweenLists) {
  const NameViewSet& js = *stdlib_names_for_language("javascript");
  const NameViewSet& ts = *stdlib_names_for_language("typescript");
  // Names that the JavaScript list has and the TypeScript list must not have. The sums below use
  // the size of this vector, so a name added here changes them too.
  const std::vector<std::string_view> ts_dropped = {"addListener", "bind", "call", "close",
                                                    "emit", "on", "once", "removeListener"};
  for (std::string_view n : ts_dropped) {
    EXPECT_TRUE(js.contains(n)) << n;
    EXPECT_FALSE(ts.contains(n)) << n;
  }
  // Counts the names common to both lists. By the table above this is 569 - 8 = 561, and 561 + 33
  // gives TypeScript's 594.
  std::size_t js_in_ts = 0;
  for (std::string_view n : js) js_in_ts += ts.contains(n) ? 1 : 0;
  EXPECT_EQ(js_in_ts, js.size() - ts_dropped.size());  // javascript less the 8
  EXPECT_EQ(ts.size() - js_in_ts, 33u);                 // plus 33 of its own

  const NameViewSet& c = *stdlib_names_for_language("c");
  const NameViewSet& cpp = *stdlib_names_for_language("cpp");
  // C's names are not simply a subset of C++'s: of 278, 38 are missing from the C++ set, which
  // leaves 240 shared.
  std::size_t c_only = 0;
  for (std::string_view n : c) c_only += cpp.contains(n) ? 0 : 1;
  EXPECT_EQ(c_only, 38u);

  const NameViewSet& julia = *stdlib_names_for_language("julia");
  // Macro names keep their leading '@' in the set, so a lookup has to include it.
  EXPECT_EQ(std::count_if(julia.begin(), julia.end(), [](std::string_view n) { return n.starts_with('@'); }), 17);
}

TEST(StdlibNameSets, LookupIsExactAndSetsAreShared) {
  // The key is neither case-folded nor trimmed, and a language without a list gives null rather
  // than an empty set. Callers have to test for null before use.
  EXPECT_EQ(stdlib_names_for_language("Python"), nullptr);
  EXPECT_EQ(stdlib_names_for_language("kivy"), nullptr);
  EXPECT_EQ(stdlib_names_for_language(""), nullptr);
  EXPECT_EQ(stdlib_names_for_language("python "), nullptr);
  const NameViewSet* ts = stdlib_names_for_language("typescript");
  const NameViewSet* js = stdlib_names_for_language("javascript");
  ASSERT_NE(ts, nullptr);
  ASSERT_NE(js, nullptr);
  // Compares the contents, not the addresses, so two separate sets holding the same names would
  // fail here.
  EXPECT_NE(*ts, *js);
  EXPECT_EQ(stdlib_names_for_language("typescript"), ts);  // built once, the same set every time
  // TypeScript is the fifth entry of the table, index 4 from zero. The lookup must return the
  // address of that very entry, not of a copy.
  EXPECT_EQ(&stdlib_name_sets()[4].names, ts);
  // The sets view the embedded text rather than copies of it.
  const std::string_view text = stdlib_name_lists()[1].text;
  // Reading through the iterator gives the view stored in the set, not the literal used for the
  // search, so its data pointer shows where the set's text lives. Python is entry 1 of the table.
  const std::string_view print = *stdlib_names_for_language("python")->find(std::string_view("print"));
  EXPECT_TRUE(print.data() >= text.data() && print.data() < text.data() + text.size());
}

TEST(StdlibNameSets, NameListToSet) {
  // Packs the line-end cases into one text: CR LF, a bare LF, empty lines with and without a CR, a
  // repeated name, spaces around a name, and a last line that ends in CR without LF.
  const std::string list = "a\r\nb\n\r\n\nb\r\n->\r\n$&\r\n\xe2\x88\x9a\r\n x \r\nlast\r";
  const NameViewSet set = name_list_to_set(list);
  // One CR is removed only in front of an LF, so the final "last\r" keeps its CR. Empty lines
  // vanish, "b" is held once, and the spaces in " x " stay because nothing is trimmed.
  EXPECT_EQ(set, (NameViewSet{"a", "b", "->", "$&", "\xe2\x88\x9a", " x ", "last\r"}));
  // The names are views into the caller's text, so that text has to outlive the set.
  for (std::string_view n : set) EXPECT_TRUE(n.data() >= list.data() && n.data() < list.data() + list.size());
  EXPECT_TRUE(name_list_to_set("").empty());
  // A last line without any line end still counts as a name.
  EXPECT_EQ(name_list_to_set("only"), (NameViewSet{"only"}));
}

TEST(StdlibNameSets, NameInSetOrModule) {
  // A name matches as a whole or by its part before the first '.'. "os.path.x" matches through
  // "os"; "a.b.c" tries "a.b.c" and "a", neither of which is in the set; ".os" has an empty first
  // part.
  const NameViewSet set = {"os", "a.b"};
  const std::pair<std::string_view, bool> cases[] = {
      {"os", true},     {"os.path", true},  {"os.path.x", true}, {"osx", false}, {"path.os", false},
      {"a.b", true},    {"a.b.c", false},  // only the part before the first '.' is tried
      {".os", false},   {"", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(name_in_set_or_module(name, set), want) << name;
  EXPECT_FALSE(name_in_set_or_module("os", NameViewSet{}));
}

// ---- classify_external_call ----

enum class Want { Unresolved, Stdlib, External };

struct ClassifyCase {
  // Printed when the row fails, so it should tell the row apart from its neighbours.
  const char* what;
  std::string_view language;
  std::string name;
  std::string receiver;
  // The names the program itself defines, in place of what the extraction records would supply.
  StringSet defined;
  // Two maps: the first takes a module alias to its module, as np to numpy, and the second takes
  // an imported name to the module it came from.
  FileImportMaps imports;
  Want want;
};

// The default file id 7 is the one under which the Ladder test stores each row's import maps. A
// call with another id would not see them.
AuditUnresolvedCall call_of(std::string name, std::string receiver, std::uint64_t file = 7) {
  AuditUnresolvedCall c;
  c.file = FileId{file};
  c.name = std::move(name);
  c.receiver_hint = std::move(receiver);
  return c;
}

// Expects the result of classifying exactly one call. The sum of the three groups shows that the
// call was neither lost nor put in two groups; a non-fatal check is used because a fatal one
// cannot stand in a function that returns a value.
Want group_of(const ClassifiedCalls& out) {
  EXPECT_EQ(out.unresolved_calls.size() + out.stdlib_calls.size() + out.external_calls.size(), 1u);
  if (!out.stdlib_calls.empty()) return Want::Stdlib;
  if (!out.external_calls.empty()) return Want::External;
  return Want::Unresolved;
}

TEST(ClassifyExternalCall, Ladder) {
  const FileImportMaps none;
  const FileImportMaps np{{{"np", "numpy"}}, {}};
  const FileImportMaps p_os_path{{{"p", "os.path"}}, {}};
  const FileImportMaps print_from_os{{}, {{"print", "os.path"}}};
  const FileImportMaps print_from_numpy{{}, {{"print", "numpy"}}};
  // An empty defined set is a case of its own, so rows that do not test it need some name here.
  // With this set np.array is external through its alias; with an empty set it is stdlib, because
  // the tail "array" is then looked up alone.
  const StringSet other = {"helper"};  // some name is defined, none that matters
  // A qualified call stays unresolved only when both of its halves are defined: os.path.join with
  // {"join", "os.path"} is unresolved, while with {"join"} alone it is stdlib. For an unqualified
  // name a definition wins over the name set, unless the file imports that name from a listed
  // module.
  const ClassifyCase cases[] = {
      // Qualified through a listed module, split at the last '.'.
      {"os.path.join", "python", "os.path.join", "", other, none, Want::Stdlib},
      {"os.path.join, join and os.path defined", "python", "os.path.join", "", {"join", "os.path"}, none,
       Want::Unresolved},
      {"os.path.join, only join defined", "python", "os.path.join", "", {"join"}, none, Want::Stdlib},
      {"json.dumps as receiver", "python", "dumps", "json", other, none, Want::Stdlib},
      // Unqualified names.
      {"print", "python", "print", "", other, none, Want::Stdlib},
      {"print defined", "python", "print", "", {"print"}, none, Want::Unresolved},
      {"print defined, imported from a listed module", "python", "print", "", {"print"}, print_from_os,
       Want::Stdlib},
      {"print defined, imported from another module", "python", "print", "", {"print"}, print_from_numpy,
       Want::Unresolved},
      {"unlisted, undefined", "python", "frobnicate", "", other, none, Want::External},
      // Module aliases.
      {"np.array", "python", "np.array", "", other, np, Want::External},
      {"np.array, array and np defined", "python", "np.array", "", {"array", "np"}, np, Want::Unresolved},
      {"np.array, nothing defined", "python", "np.array", "", {}, np, Want::Stdlib},
      {"p.join through import os.path as p", "python", "p.join", "", other, p_os_path, Want::Stdlib},
      {"p.join without the import", "python", "p.join", "", other, none, Want::External},
      // Self qualifiers: the name set is never consulted.
      {"self.save defined", "python", "save", "self", {"save"}, none, Want::Unresolved},
      {"self.save undefined", "python", "save", "self", other, none, Want::External},
      {"self.print", "python", "print", "self", {}, none, Want::External},
      {"this.x in kivy", "kivy", "x", "this", {"x"}, none, Want::Unresolved},
      {"cls.create defined", "python", "create", "cls", {"create"}, none, Want::Unresolved},
      {"Self.clone, nothing defined", "rust", "clone", "Self", {}, none, Want::External},
      {"self qualifier in the name", "python", "self.save", "", {"save"}, none, Want::Unresolved},
      {"SELF is no self qualifier", "python", "save", "SELF", {"save"}, none, Want::External},
      // Separator first or last: no qualifier.
      {".hidden", "python", ".hidden", "", other, none, Want::External},
      {"end.", "python", "end.", "", {"end."}, none, Want::Unresolved},
      {"print. is not print", "python", "print.", "", other, none, Want::External},
      // a::b::c splits at its last ':' and the qualifier keeps a colon.
      {"a::b::c, qualifier a::b:", "rust", "a::b::c", "", {"c", "a::b:"}, none, Want::Unresolved},
      {"a::b::c, a::b is not the qualifier", "rust", "a::b::c", "", {"c", "a::b"}, none, Want::External},
      {"x::y::unwrap, nothing defined: tail listed", "rust", "x::y::unwrap", "", {}, none, Want::Stdlib},
      // No name set: nothing is ever stdlib.
      {"kivy print", "kivy", "print", "", {}, none, Want::External},
      {"kivy print defined", "kivy", "print", "", {"print"}, none, Want::Unresolved},
      {"kivy os.path.join", "kivy", "os.path.join", "", {}, none, Want::External},
      {"kivy imported name", "kivy", "print", "", {}, print_from_os, Want::External},
      // Receiver with an empty name.
      {"receiver, empty name", "python", "", "os", other, none, Want::Stdlib},
      // Exact, case-sensitive comparisons.
      {"Print", "python", "Print", "", other, none, Want::External},
      {"OS.getcwd", "python", "OS.getcwd", "", other, none, Want::External},
  };
  for (const auto& c : cases) {
    FileImportMapsById imports;
    // Stored under the same id that call_of gives the call by default, so the row's aliases apply
    // to it.
    imports.emplace(FileId{7}, c.imports);
    std::vector<AuditUnresolvedCall> calls{call_of(c.name, c.receiver)};
    EXPECT_EQ(group_of(classify_external_call(std::move(calls), c.defined, c.language, &imports)), c.want)
        << c.what;
  }
}

// Two calls alike but for their file. File 7 maps p to os.path, so p.join is stdlib there; file 8
// has no maps, so p means nothing and the call is external.
TEST(ClassifyExternalCall, ImportMapsAreReadForTheCallsOwnFile) {
  FileImportMapsById imports;
  imports.emplace(FileId{7}, FileImportMaps{{{"p", "os.path"}}, {}});
  const StringSet defined = {"helper"};
  std::vector<AuditUnresolvedCall> calls{call_of("p.join", "", 7), call_of("p.join", "", 8)};
  const auto out = classify_external_call(std::move(calls), defined, "python", &imports);
  // The size has to be checked fatally before element 0 is read.
  ASSERT_EQ(out.stdlib_calls.size(), 1u);
  EXPECT_EQ(out.stdlib_calls[0].file, FileId{7});
  ASSERT_EQ(out.external_calls.size(), 1u);
  EXPECT_EQ(out.external_calls[0].file, FileId{8});

  // The first vector was moved from, so a fresh one is built. A null map pointer is allowed and
  // acts as if no file had imports, which makes file 7's p.join external as well.
  std::vector<AuditUnresolvedCall> again{call_of("p.join", "", 7)};
  EXPECT_EQ(classify_external_call(std::move(again), defined, "python", nullptr).external_calls.size(), 1u);
}

TEST(ClassifyExternalCall, KeepsOrderMarksScreensAndLosesNothing) {
  const StringSet defined = {"mine", "Thing"};
  std::vector<AuditUnresolvedCall> calls;
  // The positions 1 to 7 fall as stdlib, unresolved, external, stdlib, unresolved, external,
  // stdlib, so each group gets calls from separate places and a lost order would show.
  const char* names[] = {"print", "mine", "requests.get", "len", "Thing.mine", "frob", "os.getcwd"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    auto c = call_of(names[i], "");
    // The line number serves as a tag for the input position, so the groups can be compared as
    // plain lists of numbers.
    c.site_line = static_cast<std::uint32_t>(i + 1);
    // A mark set beforehand shows which groups overwrite it and which leave it alone.
    c.name_screen_applied = "earlier";
    calls.push_back(std::move(c));
  }
  const auto out = classify_external_call(std::move(calls), defined, "python", nullptr);
  auto lines = [](const std::vector<AuditUnresolvedCall>& v) {
    std::vector<std::uint32_t> l;
    for (const auto& c : v) l.push_back(c.site_line);
    return l;
  };
  // 3 + 2 + 2 accounts for all 7 calls, each list rising as in the input.
  EXPECT_EQ(lines(out.stdlib_calls), (std::vector<std::uint32_t>{1, 4, 7}));
  EXPECT_EQ(lines(out.external_calls), (std::vector<std::uint32_t>{3, 6}));
  EXPECT_EQ(lines(out.unresolved_calls), (std::vector<std::uint32_t>{2, 5}));
  for (const auto& c : out.stdlib_calls) EXPECT_EQ(c.name_screen_applied, "stdlib");
  for (const auto& c : out.external_calls) EXPECT_EQ(c.name_screen_applied, "external");
  // A call that stays unresolved keeps the mark of the earlier screen, while the other two groups
  // have it replaced.
  for (const auto& c : out.unresolved_calls) EXPECT_EQ(c.name_screen_applied, "earlier");
  EXPECT_EQ(out.stdlib_calls[0].name, "print");
  EXPECT_EQ(out.stdlib_calls[0].file, FileId{7});
}

}  // namespace
}  // namespace qov
