// The registrars stage and the worker-modules stage of per-rule matching, with the handler
// lookups they share.
#include "resolve/frameworks/registrar_match.hpp"

#include <array>
#include <unordered_set>
#include <vector>

#include "core/unicode.hpp"
#include "core/upper_case.hpp"
#include "lang/plugins/char_classes.hpp"
#include "resolve/frameworks/builtin_rules.hpp"
#include "resolve/frameworks/match_stages.hpp"
#include "resolve/frameworks/rule_text.hpp"
#include "resolve/names.hpp"

namespace qov {
namespace {

// Generic method names: a reference captured at `x.get(...)` without a route is more likely
// a lookup than a registration.
constexpr std::array<std::string_view, 21> kRegistrarMethodNames = {
    "get",     "post",   "put",  "delete", "patch",  "head",     "options", "add", "all",    "use",    "route",
    "match",   "handle", "process", "on",  "view",   "resource", "any",     "list", "create", "update"};

// What a string target of the form name.extension may not end in.
constexpr std::array<std::string_view, 27> kNonCodeExtensions = {
    "html", "htm", "css", "js",  "mjs", "cjs", "json", "yml", "yaml", "toml", "xml", "txt", "md", "csv",
    "svg",  "png", "jpg", "jpeg", "gif", "ico", "pdf", "zip", "gz",   "lock", "sql", "sh",  "log"};

// Tried, in this order, on a module path written without an extension.
constexpr std::array<std::string_view, 7> kModuleExtensions = {"js", "mjs", "cjs", "ts", "tsx", "py", "rb"};

// A handler name that starts with one of these is reported as a Closure match instead of a
// Registrar match.
constexpr std::array<std::string_view, 3> kSynthesizedHandlerPrefixes = {"handler_at_", "closure_at_", "async_at_"};

// Longest string target that is parsed at all.
constexpr std::size_t kMaxStringTarget = 200;

std::string_view trimmed(std::string_view text) { return trim_white_space(text); }

// ---- Paths, compared component by component ----------------------------------------------

// A path as its components: a root flag and the named parts. Empty and "." components are
// no parts, so "./src/a.js" and "src/a.js" name the same file.
struct PathParts {
  bool root = false;
  // Views into the path text, which must outlive this value.
  std::vector<std::string_view> parts;
};

template <class F>
void for_each_component(std::string_view path, F&& fn) {
  std::size_t pos = 0;
  // The bound is inclusive so that a trailing slash ends in one empty part, which is then skipped:
  // "a//b/" yields "a" and "b".
  while (pos <= path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view part = path.substr(pos, end - pos);
    if (!part.empty() && part != ".") fn(part);
    if (slash == std::string_view::npos) break;
    pos = slash + 1;
  }
}

PathParts parts_of(std::string_view path) {
  PathParts out;
  out.root = path.starts_with('/');
  for_each_component(path, [&](std::string_view part) { out.parts.push_back(part); });
  return out;
}

// The directory part of a path; none for an empty path or the root alone.
std::optional<std::string_view> parent_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Having no parent differs from an empty one: "a.js" gives an empty directory, "/a.js" gives
  // "/", and "src/a.js" gives "src".
  if (path.empty() || path == "/") return std::nullopt;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string_view{};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// `relative` joined onto `dir` and normalized lexically: ".." removes the last part
// collected so far, or vanishes when there is none (the root stays).
PathParts join_lexically(std::string_view dir, std::string_view relative) {
  PathParts out;
  // Rootedness comes from `dir` alone; a leading slash in `relative` yields just an empty
  // component, which is skipped.
  out.root = dir.starts_with('/');
  // The same handler serves both paths, so parts of `relative` can remove parts of `dir`:
  // "src/app" with "../jobs/run" collects src and app, drops app, and ends as src/jobs/run.
  auto take = [&](std::string_view part) {
    if (part != "..") {
      out.parts.push_back(part);
    } else if (!out.parts.empty()) {
      out.parts.pop_back();
    }
  };
  for_each_component(dir, take);
  for_each_component(relative, take);
  return out;
}

// Equal, or equal once `extension` is appended to the target's last part.
bool same_path(const PathParts& file, const PathParts& target, std::string_view extension) {
  // A target without parts matches nothing, which also keeps `last` below from wrapping around.
  if (file.root != target.root || file.parts.size() != target.parts.size() || target.parts.empty()) return false;
  const std::size_t last = target.parts.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    if (file.parts[i] != target.parts[i]) return false;
  }
  const std::string_view f = file.parts[last];
  const std::string_view t = target.parts[last];
  if (extension.empty()) return f == t;
  // The extension is given without its dot. "run.js" fits "run" with "js" because 6 = 3 + 1 + 2
  // and the character at 3 is a dot; "run.test.js" fails on length. The length test must come
  // first, as it keeps the index in range.
  return f.size() == t.size() + 1 + extension.size() && f.starts_with(t) && f[t.size()] == '.' &&
         f.ends_with(extension);
}

bool has_extension(const PathParts& target) {
  if (target.parts.empty()) return false;
  const std::string_view last = target.parts.back();
  // The search starts at 1 so that a leading dot does not count: ".env" has no extension, "run.js"
  // has one.
  return last != ".." && last.find('.', 1) != std::string_view::npos;
}

// ---- One captured reference --------------------------------------------------------------

class ReferenceMatcher {
 public:
  // Borrows all its arguments and is meant for a single run() per captured reference; results go
  // straight to `out`.
  ReferenceMatcher(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                   const RegistrarReference& ref, std::vector<EntryMatch>& out)
      : ctx_(ctx),
        idx_(idx),
        rule_(rule),
        x_(*ref.file),
        y_(*ref.site),
        out_(out),
        call_(y_.consumer.str()),
        method_(last_segment(call_, ".:->")) {}

  void run() {
    // The last segment is as long as the whole text when the call has no qualifier, as in
    // `get(...)`.
    const bool bare = method_.size() == call_.size();
    // Drops `x.get(handler)` when no string came with the call. A bare call or one with a string
    // hint such as a route passes on.
    if (!bare && y_.string_hint.empty() &&
        any_equal_ignoring_ascii_case(std::span<const std::string_view>(kRegistrarMethodNames), method_)) {
      return;
    }
    // With this marker in the receiver, the callee holds the text of a string and not an
    // identifier.
    if (y_.receiver == kStringRefMarker) {
      // The module path goes first, and a success ends the work; if it appended nothing, the same
      // text may still name a handler, provided the rule allows string targets.
      if (module_path_rule()) return;
      if (rule_.string_targets) string_target_rules();
      return;
    }
    identifier_rules();
  }

 private:
  const CallableNode* callable(CallableId id) const { return ctx_.graph->callables.find(id); }

  // The method is lower-cased, so `Get` and `get` with the same hint give equal details; the
  // evidence keeps the call as written.
  std::string standard_detail() const {
    return y_.string_hint.empty() ? std::string() : call_text(ascii_lowered(method_), y_.string_hint);
  }
  std::string standard_evidence() const {
    return "registered by `" + (y_.string_hint.empty() ? call_ : call_text(call_, y_.string_hint)) + "`";
  }

  // Records the place of the registration, not that of the handler, which may be in another file.
  void append(const CallableNode& handler, MatchKind kind, std::string detail, std::string evidence) {
    out_.push_back(make_entry_match(rule_, handler, kind, x_.file, y_.line, std::move(detail), std::move(evidence)));
  }

  // A string reference "./x" or "../x" names a module file relative to the registering
  // file; its functions that pass the module entry filter become entries.
  bool module_path_rule() {
    // Returns true just when a record was appended. Each failed step, from an unknown file to a
    // module whose functions are all filtered out, returns false and leaves the reference to the
    // string-target rules.
    const std::string_view t = trimmed(y_.callee);
    if (t.size() < 2 || !(t.starts_with("./") || t.starts_with("../"))) return false;
    const FileRecord* here = ctx_.graph->files.find(x_.file);
    if (here == nullptr) return false;
    const auto dir = parent_of(here->path);
    // A file directly at the top has an empty but present directory and goes on.
    if (!dir) return false;
    const PathParts target = join_lexically(*dir, t);
    // A target that already has an extension is compared as written, with none appended.
    const bool bare_target = !has_extension(target);
    const FileRecord* module = nullptr;
    // Files are the outer loop, so the first fitting file in graph order wins: with run.js and
    // run.ts both present, graph order decides, not the order of the extensions.
    for (const auto& [id, file] : ctx_.graph->files) {
      const PathParts candidate = parts_of(file.path);
      bool match = same_path(candidate, target, {});
      for (std::size_t i = 0; !match && bare_target && i < kModuleExtensions.size(); ++i) {
        match = same_path(candidate, target, kModuleExtensions[i]);
      }
      if (match) {
        module = &file;
        break;
      }
    }
    if (module == nullptr) return false;
    const auto listed = ctx_.callables_by_file.find(module->id);
    if (listed == ctx_.callables_by_file.end()) return false;
    bool appended = false;
    for (std::size_t pos : listed->second) {
      const CallableNode& c = ctx_.graph->callables.at_position(pos).second;
      // The filter keeps helpers of the module out of the entries; is_module_entry_candidate
      // decides by re-exports or same-file calls.
      if (c.synthetic || !is_module_entry_candidate(ctx_, c, module->id)) continue;
      append(c, MatchKind::ModulePath, call_text(method_, y_.callee),
             "module loaded by `" + call_text(call_, y_.callee) + "`");
      appended = true;
    }
    return appended;
  }

  // The innermost non-synthetic callable of the registering file whose bytes (both ends
  // included) hold the call; the first in graph order among equal spans.
  const CallableNode* enclosing_callable() const {
    const auto listed = ctx_.callables_by_file.find(x_.file);
    if (listed == ctx_.callables_by_file.end()) return nullptr;
    const CallableNode* best = nullptr;
    for (std::size_t pos : listed->second) {
      const CallableNode& c = ctx_.graph->callables.at_position(pos).second;
      // Names that start with "<" are passed over, so the search goes on to a named callable
      // around the call.
      if (c.synthetic || c.qualified_name.starts_with('<')) continue;
      if (c.start_byte > y_.byte || y_.byte > c.end_byte) continue;
      // The containment test above ensures start <= end, so the span lengths compared here are not
      // negative. With spans of 400 and 60 bytes around the call, the one of 60 is kept.
      if (best == nullptr || c.end_byte - c.start_byte < best->end_byte - best->start_byte) best = &c;
    }
    return best;
  }

  void identifier_rules() {
    const std::string& name = y_.callee;
    // A class handed over: its entry methods are the handlers.
    if (!rule_.methods.empty()) {
      bool appended = false;
      // Every listed method that resolves gets its own record: a class handed over with entry
      // methods `run` and `stop` can give two. Methods that do not resolve are skipped.
      for (const std::string& m : rule_.methods) {
        const auto id = resolve_owner_member(idx_.names, name, m, x_.file);
        const CallableNode* handler = id ? callable(*id) : nullptr;
        if (handler == nullptr) continue;
        append(*handler, MatchKind::BaseType, standard_detail(),
               "`" + name + "` handed to `" + call_ + "`; `" + m + "` is an entry method of it");
        appended = true;
      }
      // One hit settles the name as a class; otherwise it is tried below as a plain handler name.
      if (appended) return;
    }
    std::optional<CallableId> handler;
    // The owner around the call is asked before the general lookup: inside `Panel.setup`, the name
    // `refresh` means `Panel.refresh` first, even if another `refresh` stands in the same file.
    if (rule_.handler_on_enclosing_owner) {
      if (const CallableNode* around = enclosing_callable()) {
        const std::string_view owner = owner_head_of(around->qualified_name);
        if (!owner.empty()) handler = resolve_owner_member(idx_.names, owner, name, x_.file);
      }
    }
    // Also reached when the owner lookup was tried and found nothing.
    if (!handler) handler = resolve_by_name(idx_.names, name, x_.file);
    const CallableNode* node = handler ? callable(*handler) : nullptr;
    if (node == nullptr) return;
    bool synthesized = false;
    for (std::string_view prefix : kSynthesizedHandlerPrefixes) synthesized = synthesized || name.starts_with(prefix);
    append(*node, synthesized ? MatchKind::Closure : MatchKind::Registrar, standard_detail(), standard_evidence());
  }

  // Splits a textual handler target into an owner and a member by its first form that fits.
  bool split_target(std::string_view t, std::optional<std::string>& owner, std::string& member) const {
    // Forms are tried from the most specific down, and the first fit decides.
    // "admin/user_posts#index" drops the path before the last slash, joins the capitalized pieces
    // to "UserPosts", and gives the owner "UserPostsController" with the member "index".
    if (rule_.language == "ruby") {  // controller#action
      if (const std::size_t hash = t.find('#'); hash != std::string_view::npos && is_identifier(t.substr(hash + 1))) {
        member = t.substr(hash + 1);
        std::string name;
        std::string_view path = last_segment(t.substr(0, hash), "/");
        while (!path.empty()) {
          const std::size_t cut = path.find('_');
          const std::string_view piece = path.substr(0, cut);
          // Leading or doubled underscores produce empty pieces, which add nothing to the name.
          if (!piece.empty()) name += capitalize_first(piece);
          if (cut == std::string_view::npos) break;
          path.remove_prefix(cut + 1);
        }
        owner = name + "Controller";
        return true;
      }
    }
    // The namespace is cut from the owner, so "App\Http\UserController@show" gives
    // "UserController" and "show". If the text after "@" is no identifier, the later forms are
    // still tried.
    if (const std::size_t at = t.find('@'); at != std::string_view::npos && is_identifier(t.substr(at + 1))) {
      member = t.substr(at + 1);  // Class@method
      owner = std::string(last_segment(t.substr(0, at), "\\"));
      return true;
    }
    if (const std::size_t colons = t.find("::"); colons != std::string_view::npos && is_identifier(t.substr(colons + 2))) {
      member = t.substr(colons + 2);  // Class::method
      owner = std::string(last_segment(t.substr(0, colons), "\\"));
      return true;
    }
    const std::string_view u = last_segment(t, "/");
    // Both sides of the last dot must be identifiers: "jobs/mail.send" gives "mail" and "send",
    // while "a.b.c" is refused because "a.b" is not one.
    if (const std::size_t dot = u.rfind('.'); dot != std::string_view::npos) {  // module.function
      const std::string_view before = u.substr(0, dot);
      const std::string_view after = u.substr(dot + 1);
      // The extension list keeps file names out: "index.html" would otherwise read as function
      // `html` of module `index`. It then fails the last form too, because of its dot.
      if (is_identifier(before) && is_identifier(after) &&
          !any_equal_ignoring_ascii_case(std::span<const std::string_view>(kNonCodeExtensions), after)) {
        owner = std::string(before);
        member = after;
        return true;
      }
    }
    // A lone name leaves `owner` unset, which makes the caller resolve it by name alone.
    if (is_identifier(t)) {
      member = t;
      return true;
    }
    return false;
  }

  void string_target_rules() {
    const std::string_view t = trimmed(y_.callee);
    // Long strings are unlikely to be handler names, and the cap bounds the parsing work.
    if (t.empty() || t.size() > kMaxStringTarget) return;
    std::optional<std::string> owner;
    std::string member;
    if (!split_target(t, owner, member)) return;
    // The view handed over points into the local `owner`, which lives until the lookup returns.
    const auto id = resolve_owner_member(idx_.names, owner ? std::optional<std::string_view>(*owner) : std::nullopt,
                                         member, x_.file);
    const CallableNode* handler = id ? callable(*id) : nullptr;
    if (handler != nullptr) append(*handler, MatchKind::StringTarget, standard_detail(), standard_evidence());
  }

  const FrameworkMatchContext& ctx_;
  const LanguageIndexes& idx_;
  const FrameworkRule& rule_;
  const FileExtraction& x_;
  const CallSite& y_;
  std::vector<EntryMatch>& out_;
  // Must stay declared before `method_`: members are initialized in declaration order, and
  // `method_` is a view into this string. A copied matcher would hold a view into the source
  // object's string.
  const std::string call_;       // the registrar call text
  const std::string_view method_;  // its last segment
};

// Compares the last segment of the entry's owner, ignoring ASCII case, so "Admin::Users" fits
// "users". An owner ending in "Controller" is also tried without that ending: "UsersController"
// fits "Admin::Users" as well.
bool owner_suffix_matches(std::string_view entry_owner, std::string_view owner) {
  const std::string_view tail = last_segment(entry_owner, ":.\\");
  if (equal_ignoring_ascii_case(tail, owner)) return true;
  constexpr std::string_view kController = "Controller";
  return owner.ends_with(kController) &&
         equal_ignoring_ascii_case(tail, owner.substr(0, owner.size() - kController.size()));
}

}  // namespace

// Accepts a letter or underscore first and digits after that, Unicode included: "a1" and "_x"
// pass, "1a" and the empty text do not.
bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    // Moves `pos` past the character it reads, which is what advances the loop; a negative result
    // means the text does not decode and is refused.
    const std::int32_t cp = decode_utf8(text, pos);
    if (cp < 0) return false;
    // Setting bit 0x20 folds ASCII upper case onto lower: 'A' (0x41) becomes 'a' (0x61).
    // Neighbours stay outside the range, as '@' becomes 0x60 and '[' becomes 0x7B.
    const bool letter = cp < 0x80 ? ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z') : is_alphabetic(cp);
    const bool digit = cp < 0x80 ? (cp >= '0' && cp <= '9') : is_numeric(cp);
    if (!(letter || cp == '_' || (!first && digit))) return false;
    first = false;
  }
  return true;
}

// Prefers the first callable of that name in the given file; failing that, the name must be unique
// in the index. With three `run` elsewhere and none in this file the answer is none, since a
// choice would be a guess.
std::optional<CallableId> resolve_by_name(const CallableNameIndex& index, std::string_view name, FileId file) {
  if (index.empty()) return std::nullopt;
  std::optional<CallableId> same_file;
  std::optional<CallableId> only;
  std::size_t count = 0;
  index.for_each_named(name, [&](const NamedCallable& c) {
    if (!same_file && c.file == file) same_file = c.id;
    // Remembers the first one seen; it is used solely when the final count is 1.
    if (++count == 1) only = c.id;
  });
  if (same_file) return same_file;
  if (count == 1) return only;
  return std::nullopt;
}

std::optional<CallableId> resolve_owner_member(const CallableNameIndex& index, std::optional<std::string_view> owner,
                                               std::string_view name, FileId file) {
  // The file matters in this case alone; with an owner given, being in the same file earns no
  // preference.
  if (!owner) return resolve_by_name(index, name, file);
  if (index.empty()) return std::nullopt;
  // One walk over the callables of the name counts the three ways they may fit, in the
  // order they are tried: an owner head equal to the owner, one ending in it, a file stem
  // equal to it. Each way answers only when exactly one callable fits it.
  struct Fit {
    std::optional<CallableId> id;
    std::size_t count = 0;
    void add(CallableId c) {
      if (++count == 1) id = c;
    }
    // Two or more fits count as no answer, the same as none.
    std::optional<CallableId> single() const { return count == 1 ? id : std::nullopt; }
  };
  Fit exact;
  Fit suffix;
  Fit module;
  index.for_each_named(name, [&](const NamedCallable& c) {
    if (!c.owner_head.empty()) {
      if (c.owner_head == *owner) exact.add(c.id);
      // Counting stops at 2, since the suffix way is already ambiguous then and further text
      // comparisons would change nothing.
      if (suffix.count < 2 && owner_suffix_matches(c.owner_head, *owner)) suffix.add(c.id);
    }
    // Lets a module name act as owner: "mail.send" finds the function `send` in a file whose stem
    // is "mail". This test also covers callables that have no owner head.
    if (c.stem && *c.stem == *owner) module.add(c.id);
  });
  // An ambiguous way does not end the search: two exact fits pass the question on to the suffix
  // way, and then to the file stem.
  if (const auto found = exact.single()) return found;
  if (const auto found = suffix.single()) return found;
  return module.single();
}

bool is_module_entry_candidate(const FrameworkMatchContext& ctx, const CallableNode& callable, FileId file) {
  if (callable.kind != CallableKind::Function) return false;
  const auto x = ctx.extraction_by_file.find(file);
  // A file with re-exports states its interface, so those names alone decide, and a function that
  // is not among them is refused even if nothing in the file calls it.
  if (x != ctx.extraction_by_file.end() && !x->second->reexports.empty()) {
    for (const Reexport& e : x->second->reexports) {
      if (e.name == callable.simple_name) return true;
    }
    return false;
  }
  // Without re-exports, a function found in same_file_callees is taken for a helper and refused;
  // an empty set lets every function through.
  return ctx.same_file_callees.empty() || !ctx.same_file_callees.contains(callable.id);
}

void match_registrars_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                            std::vector<EntryMatch>& out) {
  if (rule.registrars.empty()) return;
  // Each captured reference once, at its first place, however many registrars list it.
  std::vector<RegistrarReference> refs;
  // Identity is the address of the call site, so one site listed under two registrars is handled
  // once, while two equal calls at different places both count.
  std::unordered_set<const CallSite*> seen;
  for (const std::string& registrar : rule.registrars) {
    if (idx.registrars.empty()) break;
    // The index is looked up by lower-cased text, which makes registrar names in a rule
    // case-insensitive for ASCII letters.
    const auto it = idx.registrars.find(ascii_lowered(registrar));
    if (it == idx.registrars.end()) continue;
    for (const RegistrarReference& ref : it->second) {
      if (seen.insert(ref.site).second) refs.push_back(ref);
    }
  }
  // Records follow the order of the rule's registrars and then the order of the references under
  // each.
  for (const RegistrarReference& ref : refs) ReferenceMatcher(ctx, idx, rule, ref, out).run();
}

void match_worker_modules_stage(const FrameworkMatchContext& ctx, const FrameworkRule& rule,
                                std::vector<EntryMatch>& out) {
  // Runs for rules that is_worker_threads_rule singles out, and needs `detect` to know which
  // imports to look for.
  if (is_worker_threads_rule(rule.id, rule.language) == kMatchByLists || rule.detect.empty()) return;
  constexpr std::array<std::string_view, 2> kMarkers = {"parentPort", "workerData"};
  // A file must show two signs, a matching import and a use of a marker; an import alone does not
  // make it a worker module.
  for (const FileExtraction& x : ctx.extractions) {
    if (x.language != rule.language) continue;
    std::optional<std::string_view> imported;
    for (const ImportFact& imp : x.imports) {
      for (const std::string& d : rule.detect) {
        const std::string_view t = imp.target;
        // Accepts the package or a path below it: "pkg" fits "pkg" and "pkg/sub" but not "pkgs".
        // The length test keeps the index in range.
        if (t == d || (t.size() > d.size() && t.starts_with(d) && t[d.size()] == '/')) {
          imported = t;
          break;
        }
      }
      // The inner break leaves just the loop over `detect`; this one ends the import loop, so the
      // evidence names the first matching import.
      if (imported) break;
    }
    if (!imported) continue;
    std::optional<std::string_view> marker;
    for (const CallSite& site : x.calls) {
      for (std::string_view m : kMarkers) {
        // A marker counts as the receiver of a call or as the callee itself. Call order goes
        // first, so the evidence names the marker of the earliest matching call.
        if (site.receiver == m || site.callee == m) {
          marker = m;
          break;
        }
      }
      if (marker) break;
    }
    if (!marker) continue;
    const auto listed = ctx.callables_by_file.find(x.file);
    if (listed == ctx.callables_by_file.end()) continue;
    // Falls back to "worker" when the path yields no stem.
    const std::string module_name(file_stem_of(x.path).value_or("worker"));
    for (std::size_t pos : listed->second) {
      const CallableNode& c = ctx.graph->callables.at_position(pos).second;
      if (c.synthetic || !is_module_entry_candidate(ctx, c, x.file)) continue;
      out.push_back(make_entry_match(rule, c, MatchKind::ModulePath, c.file, 1, call_text("module", module_name),
                                     "worker module: imports " + std::string(*imported) + " and uses `" +
                                         std::string(*marker) + "`"));
    }
  }
}

}  // namespace qov
