// A small hand-made graph for the writer tests: a few files, callables of every kind,
// edges of every `via` kind and several resolvers, a rolled-up group node, unreferenced and
// framework-entry nodes, dangling ids, and names that need escaping in each format.
#pragma once

#include <limits>
#include <optional>
#include <string>

#include "core/graph.hpp"

namespace qov::format_fixture {

// Supplies deterministic graphs: small builders turn a few arguments into full records, and
// sample_graph joins them into one graph. Positions are computed from the line number, so records
// written out by hand have to use the same arithmetic to agree with them. The metrics read the
// sizes of the callable and edge tables and so must come after both. Graphs are returned by value,
// which lets a test change its own.
inline constexpr CallableId kMain{1679615};        // zzzz
// 36 is the first id with two digits in base 36, and 1679615 = 36^4 - 1 is the last with four.
inline constexpr CallableId kNew{36};              // 10
inline constexpr CallableId kGet{4503599627370495};  // 2^52 - 1
inline constexpr CallableId kClosure{1234567};
inline constexpr CallableId kFmt{987654321};
inline constexpr CallableId kNaive{42};
inline constexpr CallableId kTest{777};
inline constexpr CallableId kDead{31337};
inline constexpr CallableId kEntry{5};
inline constexpr CallableId kExternal{6};
inline constexpr CallableId kStdlib{7};
// Zero is an ordinary id with a node behind it, so it can't be used to mean no callable.
inline constexpr CallableId kGroup{0};
inline constexpr CallableId kOrphan{8};
inline constexpr CallableId kMissing{999999};  // named by an edge, not in the graph

inline constexpr FileId kMainPy{100};
inline constexpr FileId kUtilRs{101};
inline constexpr FileId kTestPy{102};
inline constexpr FileId kWinCs{103};
inline constexpr FileId kExternalFile{104};
inline constexpr FileId kStdlibFile{105};
inline constexpr FileId kMissingFile{106};  // named by a callable, not in the graph

inline FileRecord file(FileId id, std::string path, std::string lang, std::uint32_t lines, double parse_ms) {
  FileRecord f;
  f.id = id;
  f.path = std::move(path);
  f.language = std::move(lang);
  // Reads f.language because lang has been moved from by now.
  f.detected_via = "extension:" + f.language;
  f.blake3 = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";
  // 31 bytes a line: 120 lines give 3720, the size that the audit record of main.py repeats.
  f.size_bytes = lines * 31ull;
  f.lines = lines;
  f.parse_ms = parse_ms;
  f.parse_status = "ok";
  return f;
}

inline CallableNode callable(CallableId id, std::string qname, std::string simple, CallableKind kind, std::string lang,
                             FileId file, std::uint32_t line) {
  CallableNode n;
  n.id = id;
  n.qualified_name = std::move(qname);
  n.simple_name = std::move(simple);
  n.kind = kind;
  n.language = std::move(lang);
  n.file = file;
  n.start_line = line;
  n.end_line = line + 4;
  n.start_byte = line * 20;
  n.end_byte = line * 20 + 90;
  return n;
}

inline CallEdge edge(CallableId src, CallableId dst, ViaKind kind, std::string resolver, std::uint32_t line,
                     Confidence confidence = Confidence::High, std::string family = {}, std::uint32_t weight = 1) {
  CallEdge e;
  e.src = src;
  e.dst = dst;
  e.site_line = line;
  e.site_byte = line * 20 + 7;
  e.confidence = confidence;
  e.via = Via{kind, std::move(family)};
  e.resolver = std::move(resolver);
  e.weight = weight;
  return e;
}

inline AuditUnresolvedCall unresolved_call(std::optional<CallableId> src, FileId file, std::uint32_t line,
                                           std::string name, UnresolvedReason reason) {
  AuditUnresolvedCall u;
  u.src = src;
  u.file = file;
  u.site_line = line;
  u.site_byte = line * 20 + 3;
  u.name = std::move(name);
  u.reason = std::move(reason);
  return u;
}

inline Graph sample_graph() {
  Graph g = graph_new();
  insert_file(g, file(kMainPy, "src/app/main.py", "python", 120, 1.5));
  insert_file(g, file(kUtilRs, "src/lib/util.rs", "rust", 80, 0.25));
  FileRecord test = file(kTestPy, "tests/test_util.py", "python", 30, 12.0);
  test.test_role = TestFileRule::FileName;
  insert_file(g, test);
  // Mixes backslashes, quotes and two-byte UTF-8 in one path, with a NaN time, for which JSON has
  // no number.
  insert_file(g, file(kWinCs, "src\\win\\\xC3\x9Cn\xC3\xAF \"q\".cs", "c_sharp", 10,
                      std::numeric_limits<double>::quiet_NaN()));
  FileRecord ext = file(kExternalFile, "<external>", "external", 0, 0.0);
  ext.detected_via = "synthetic";
  ext.parse_status = "synthetic";
  ext.blake3 = std::string(kZeroDigest);
  insert_file(g, ext);
  // Copied after ext is fully set, so the synthetic status and zero digest carry over and only id,
  // path and language change.
  FileRecord std_file = ext;
  std_file.id = kStdlibFile;
  std_file.path = "<stdlib>";
  std_file.language = "stdlib";
  insert_file(g, std_file);

  CallableNode main = callable(kMain, "app.main", "main", CallableKind::Function, "python", kMainPy, 10);
  main.signature_hint = "def main(argv: list[str]) -> int";
  main.visibility = "pub";
  main.vis = Visibility::Public;
  main.attributes = {"@app.route(\"/x\")", "@cached"};
  insert_callable(g, main);

  CallableNode ctor = callable(kNew, "lib::Util::new", "new", CallableKind::Constructor, "rust", kUtilRs, 3);
  ctor.vis = Visibility::Internal;
  insert_callable(g, ctor);

  // Angle brackets, quotes, a backslash and an ampersand in one name: each drawing format has to
  // escape at least one of them.
  insert_callable(g, callable(kGet, "Util<T>::get_\"q\"\\b & co", "get", CallableKind::Method, "rust", kUtilRs, 20));

  // Tab, 0x01, 0x1F and 0x7F are control characters; XML 1.0 accepts the first and the last but
  // not the two between.
  insert_callable(g, callable(kClosure, "app.main.closure_at_12\tx\x01\x1f\x7f/", "closure_at_12",
                              CallableKind::Closure, "python", kMainPy, 12));

  CallableNode fmt = callable(kFmt, "<Util as Display>::fmt", "fmt", CallableKind::Method, "rust", kUtilRs, 40);
  fmt.trait_impl_target = "Display";
  fmt.vis = Visibility::Protected;
  insert_callable(g, fmt);

  CallableNode naive =
      callable(kNaive, "lib::na\xC3\xAFve_\xE6\x97\xA5\xE6\x9C\xAC", "value", CallableKind::Property, "rust", kUtilRs, 60);
  naive.vis = Visibility::Private;
  insert_callable(g, naive);

  CallableNode t = callable(kTest, "tests.test_util.test_get", "test_get", CallableKind::Function, "python", kTestPy, 5);
  t.test_role = TestRole::Case;
  insert_callable(g, t);

  // Gathers Mermaid's special cases: a leading backtick, a # closed by a semicolon, ampersands
  // before letters, a CR LF pair and a quote at the end.
  CallableNode dead = callable(kDead, "`dead#x_1; a&b a &c <T>\r\nline\"", "dead", CallableKind::Destructor,
                               "c_sharp", kWinCs, 2);
  dead.unreferenced = Confidence::Medium;
  insert_callable(g, dead);

  CallableNode entry = callable(kEntry, "<framework-entry>::flask", "flask", CallableKind::Function,
                                "python", kExternalFile, 0);
  entry.synthetic = true;
  entry.framework_entry = EntryKind::Network;
  entry.unreferenced = Confidence::Low;  // the entry form wins in every drawing
  insert_callable(g, entry);

  CallableNode ext_node = callable(kExternal, "requests.get", "get", CallableKind::Function, "external",
                                   kExternalFile, 0);
  ext_node.synthetic = true;
  insert_callable(g, ext_node);

  CallableNode std_node = callable(kStdlib, "print", "print", CallableKind::Function, "stdlib", kStdlibFile, 0);
  std_node.synthetic = true;
  insert_callable(g, std_node);

  CallableNode group = callable(kGroup, "src/lib", "lib", CallableKind::Group, "rust", kUtilRs, 1);
  group.unreferenced = Confidence::High;
  // Three functions, two internal and three unreferenced, so the Mermaid note for this group has
  // all its parts.
  group.rollup = RollupBox(RollupMeta{"dir:2", 3, 2, {"c", "rust"}, 2, 3});
  insert_callable(g, group);

  insert_callable(g, callable(kOrphan, "orphan", "orphan", CallableKind::Function, "go", kMissingFile, 7));

  // The two direct kMain to kNew edges lie apart in the list, so bundling has to gather edges that
  // aren't neighbours. The two kMain to kGet edges share a kind but differ in resolver and
  // confidence, which still makes one bundle. The group's edge counts as five calls.
  g.edges = {
      edge(kMain, kNew, ViaKind::Direct, "cross-file:imports", 10),
      edge(kMain, kGet, ViaKind::Dynamic, "dispatch:fanout", 15, Confidence::Medium),
      edge(kMain, kNew, ViaKind::Direct, "cross-file:imports", 14),
      edge(kMain, kGet, ViaKind::Dynamic, "dispatch:inheritance", 16, Confidence::Low),
      edge(kMain, kClosure, ViaKind::Reference, "intra-file", 20),
      edge(kClosure, kExternal, ViaKind::External, "exit-node", 21, Confidence::Medium),
      edge(kClosure, kStdlib, ViaKind::Stdlib, "exit-node", 22),
      edge(kGet, kFmt, ViaKind::Ffi, "ffi-linker", 23, Confidence::Medium, "pyo3"),
      edge(kGet, kNaive, ViaKind::Descriptor, "descriptor-linker", 24, Confidence::Low, "protobuf"),
      edge(kEntry, kMain, ViaKind::FrameworkEntry, "framework-entry", 0, Confidence::High, "flask"),
      edge(kGroup, kNew, ViaKind::Direct, "rollup", 0, Confidence::High, {}, 5),
      edge(kMain, kMissing, ViaKind::Direct, "c-asm", 30),
      edge(kOrphan, kMain, ViaKind::Direct, "kv-python", 3),
      edge(kDead, kTest, ViaKind::Direct, "intra-file", 4),
      edge(kTest, kNew, ViaKind::Direct, "cross-file:cpp-virtual", 6, Confidence::High, {}, 1),
      edge(kTest, kNew, ViaKind::Direct, "cross-file:cpp-virtual", 0),  // no site: the bundle loses its lines
  };

  // Audit trail.
  AuditUnresolvedCall u1 = unresolved_call(std::nullopt, kMainPy, 2, "setup", UnresolvedReason{});
  // A reason holds a kind, a number and a text, and kinds differ in what they fill: here the
  // number 7, for u3 the text, for u5 neither.
  AuditUnresolvedCall u2 = unresolved_call(kMain, kMainPy, 11, "frob",
                                           UnresolvedReason{UnresolvedReasonKind::FanoutCapExceeded, 7, {}});
  u2.receiver_hint = "self.helper";
  u2.receiver_provenance = ReceiverProvenance::ParamAnnotation;
  u2.candidates = CandidateCounts{0, 2, 0};
  u2.name_screen_applied = "python-builtins";
  AuditUnresolvedCall u3 = unresolved_call(kGet, kUtilRs, 22, "x\"y",
                                           UnresolvedReason{UnresolvedReasonKind::Other, 0, "free \"text\"\n"});
  AuditUnresolvedCall u4 = unresolved_call(kGet, kUtilRs, 25, "m",
                                           UnresolvedReason{UnresolvedReasonKind::NotInScopeForBareCall, 3, {}});
  AuditUnresolvedCall u5 =
      unresolved_call(kGet, kUtilRs, 26, "st", UnresolvedReason{UnresolvedReasonKind::StackGraphs, 0, {}});
  // u4 and u5 are left out: they appear under the stdlib and external calls of a1. u3 is here but
  // in no file record.
  g.unresolved = {u1, u2, u3};

  AuditFileRecord a1;
  a1.file = kMainPy;
  a1.path = "src/app/main.py";
  a1.language = "python";
  a1.detected_via = "extension:python";
  a1.blake3 = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";
  a1.size_bytes = 3720;
  a1.lines = 120;
  a1.parse_ms = 1.5;
  a1.parse_status = "ok";
  a1.callables = {AuditCallableRef{kMain, "app.main", "FreeFunction", 10, 14, 200, 290},
                  AuditCallableRef{kClosure, "app.main.closure_at_12", "NamedClosure", 12, 16, 240, 330}};
  a1.unresolved_calls = {u1, u2};
  a1.stdlib_calls = {u4};
  a1.external_calls = {u5};
  a1.ffi = {AuditFfiRecord{"pyo3", "util_get", kMainPy, 23, true, kFmt},
            AuditFfiRecord{"ctypes", "libc.puts", kMainPy, 30, false, std::nullopt}};

  AuditFileRecord a2;
  a2.file = kWinCs;
  a2.path = "src\\win\\\xC3\x9Cn\xC3\xAF \"q\".cs";
  a2.language = "c_sharp";
  a2.detected_via = "extension:c_sharp";
  a2.blake3 = std::string(kZeroDigest);
  a2.parse_ms = 1e-7;
  a2.parse_status = "skipped";
  a2.skip_reason = SkipReason{SkipKind::LongLine, {}, 4096, 120000};
  a2.test_role = TestFileRule::Directory;

  AuditFileRecord a3 = a2;
  a3.file = FileId{200};
  a3.path = "gen/deep.json";
  // a3 starts as a copy of a2, so the test role has to be cleared; the copies made from a3 then
  // start without it.
  a3.test_role.reset();
  a3.parse_ms = 1e16;
  a3.skip_reason = SkipReason{SkipKind::TooDeep, {}, 4000, 0};

  AuditFileRecord a4 = a3;
  a4.file = FileId{201};
  a4.path = "vendor/x.js";
  a4.parse_ms = std::numeric_limits<double>::infinity();
  a4.skip_reason = SkipReason{SkipKind::Gitignore, ".gitignore:3: vendor/", 0, 0};

  AuditFileRecord a5 = a3;
  a5.file = FileId{202};
  a5.path = "bin.dat";
  a5.parse_ms = 0.0001;
  a5.skip_reason = SkipReason{SkipKind::Binary, {}, 0, 0};
  g.file_audits = {a1, a2, a3, a4, a5};

  RunMetrics& m = g.metrics;
  m.wall_ms = 1234.5;
  // Covers values that number formatting can easily get wrong: tiny and huge exponents, an integer
  // beyond a double's exact range, and negative zero, which equals zero but keeps its sign.
  m.phases = PhaseTimings{12.375, 1e-7, 1e16, 0.0, 123456789012345680.0, -0.0, 3.0};
  m.files_discovered = 7;
  m.files_analyzed = 4;
  m.files_skipped = 3;
  m.files_errored = 1;
  // The largest 64-bit unsigned value; passing it through a signed integer or a double would
  // change it.
  m.bytes_processed = 18446744073709551615ull;
  // Taken from the graph, like the edge count; the other counts are written by hand and don't
  // follow when the graph changes.
  m.callables = g.callables.size();
  m.edges = g.edges.size();
  m.unresolved_calls = 3;
  m.stdlib_calls = 1;
  m.external_calls = 1;
  m.ffi_detected = 2;
  m.ffi_resolved = 1;
  m.by_language.insert("python", LanguageMetrics{2, 3, 6, 2, 1, 1});
  m.by_language.insert("we\"ird\n", LanguageMetrics{1, 0, 0, 0, 0, 0});
  // The last cycle is empty, so a writer can't assume a first member.
  m.cycles = {{kMain, kNew}, {kGet, kFmt, kNaive}, {}};
  m.longest_path_len = 4;
  m.confidence_histogram = ConfidenceHistogram{10, 4, 2};
  return g;
}

// Two callables a and b, the first calling the second once directly.
inline Graph two_call_graph() {
  Graph g = graph_new();
  insert_callable(g, callable(CallableId{11}, "a", "a", CallableKind::Function, "python", FileId{1}, 1));
  insert_callable(g, callable(CallableId{12}, "b", "b", CallableKind::Function, "python", FileId{1}, 5));
  g.edges = {edge(CallableId{11}, CallableId{12}, ViaKind::Direct, "intra-file", 2)};
  return g;
}

}  // namespace qov::format_fixture
