/*
 * Collects the callables that one framework rule counts as entry points. match_framework_rule
 * fetches the indexes of the rule's language and passes one output list through seven stages;
 * those defined here walk the eligible callables and append a record per hit, while the registrar
 * and worker-module stages start from call sites and imports. A stage whose condition the rule
 * does not meet returns at once, so the filled lists of a rule decide which stages do work. The
 * base-type stage alone runs on the pool, and it joins its partial lists in callable order, so the
 * result does not depend on which job ends first.
 */
#include "resolve/frameworks/match_rule.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/parallel.hpp"
#include "core/unicode.hpp"
#include "resolve/deadcode/attributes.hpp"
#include "resolve/frameworks/builtin_rules.hpp"
#include "resolve/frameworks/match_stages.hpp"
#include "resolve/frameworks/rule_text.hpp"

namespace qov {
namespace {

// Base-type climbs stop after this many levels: the callable's own list and 7 ancestors.
constexpr int kMaxBaseLevels = 8;

std::string quoted(std::string_view before, std::string_view text, std::string_view after) {
  std::string out(before);
  out += text;
  out += after;
  return out;
}

template <class F>
void for_each_eligible(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, F&& fn) {
  for (std::size_t pos : idx.eligible) fn(ctx.graph->callables.at_position(pos).second);
}

// for_each_eligible for the stages that look at every eligible callable of a large tree:
// the callables are split into runs that jobs on the pool take, each with its own output
// list and its own `State`; the lists are appended to `out` in callable order.
constexpr std::size_t kEligibleRun = 1024;
template <class State, class F>
void for_each_eligible_on_pool(const FrameworkMatchContext& ctx, const LanguageIndexes& idx,
                               std::vector<EntryMatch>& out, F&& fn) {
  // Rounds up, so a last partial run is not lost: 2500 eligible callables give (2500 + 1023) /
  // 1024 = 3 runs, and an empty list gives 0.
  const std::size_t runs = (idx.eligible.size() + kEligibleRun - 1) / kEligibleRun;
  std::vector<std::vector<EntryMatch>> found = parallel_map_indexed<std::vector<EntryMatch>>(runs, [&](std::size_t r) {
    std::vector<EntryMatch> mine;
    // Built inside the job, so no two jobs share a `State`; `fn` runs concurrently and may write
    // to nothing but its `State` and its list.
    State state;
    // Clamped for the last run: with 2500 callables, run 2 covers positions 2048 to 2499.
    const std::size_t end = std::min(idx.eligible.size(), (r + 1) * kEligibleRun);
    for (std::size_t i = r * kEligibleRun; i < end; ++i) {
      fn(ctx.graph->callables.at_position(idx.eligible[i]).second, state, mine);
    }
    return mine;
  });
  // Counts the records of earlier stages too, since reserve takes a total capacity and not an
  // increment.
  std::size_t total = out.size();
  for (const std::vector<EntryMatch>& list : found) total += list.size();
  out.reserve(total);
  for (std::vector<EntryMatch>& list : found) {
    out.insert(out.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  }
}

// A base text with generic arguments cut off: the part before its first "[" or "<".
std::string_view without_generics(std::string_view text) { return text.substr(0, text.find_first_of("[<")); }

// Tries the strictest form first and then looser ones: " app.Base[T] " is compared as
// "app.Base[T]", then as "app.Base", then as "Base". A rule may therefore list a base either
// qualified or bare.
bool base_matches(std::span<const std::string> rule_bases, std::string_view base) {
  const std::string_view t = trim_white_space(base);
  if (any_equal_ignoring_ascii_case(rule_bases, t)) return true;
  const std::string_view t2 = trim_white_space(without_generics(t));
  if (any_equal_ignoring_ascii_case(rule_bases, t2)) return true;
  return any_equal_ignoring_ascii_case(rule_bases, last_segment(t2, ".:\\"));
}

// The working lists of a base-type climb, kept across the callables of one job, and the
// last climb's own list and answer: the methods of one class follow each other and carry
// equal lists, and a climb's answer depends only on the texts of its list.
struct Climb {
  std::vector<const std::string*> frontier;
  std::vector<const std::string*> next;
  // Views into the strings that the frontier points at, so those lists must outlive the climb.
  std::unordered_set<std::string_view> visited;
  // Null until the first climb. This tells "nothing climbed yet" apart from a remembered climb
  // that found no base, where `last_found` is null but this is set.
  const std::vector<std::string>* last_own = nullptr;
  const std::string* last_found = nullptr;
};

// Breadth-first from the callable's own bases up through `bases_by_type`, each text looked
// at once; the first base text (as written) that matches a rule base type, if any.
const std::string* matching_base(const BaseTypeIndex& index, const std::vector<std::string>& own,
                                 std::span<const std::string> rule_bases, Climb& climb) {
  // Clearing resets what the previous climb left behind; the remembered list and answer are left
  // alone, because the caller updates them.
  climb.frontier.clear();
  climb.visited.clear();
  for (const std::string& b : own) climb.frontier.push_back(&b);
  // Level 0 is the callable's own list, which leaves levels 1 to 7 for ancestors.
  for (int level = 0; level < kMaxBaseLevels && !climb.frontier.empty(); ++level) {
    climb.next.clear();
    for (const std::string* b : climb.frontier) {
      // A text seen before is neither compared nor expanded again, so diamonds cost nothing extra
      // and a cycle such as A -> B -> A runs dry.
      if (!climb.visited.insert(*b).second) continue;
      // The result points into the caller's list or the index and is not a copy; it may be an
      // ancestor's base and not one the class lists itself.
      if (base_matches(rule_bases, *b)) return b;
      // Parents are looked up by bare type name, so "pkg.Base<T>" continues the climb at "Base".
      if (const auto* up = index.of_type(last_segment(without_generics(*b), ".:\\"))) {
        for (const std::string& parent : *up) climb.next.push_back(&parent);
      }
    }
    std::swap(climb.frontier, climb.next);
  }
  return nullptr;
}

}  // namespace

// Place is passed separately from the handler because registrar matches point at the registering
// call, while the stages in this file pass the callable's own file and start line.
EntryMatch make_entry_match(const FrameworkRule& rule, const CallableNode& handler, MatchKind kind, FileId file,
                            std::uint32_t line, std::string detail, std::string evidence) {
  EntryMatch m;
  m.rule_id = rule.id;
  m.detail = std::move(detail);
  m.handler = handler.qualified_name;
  m.evidence = std::move(evidence);
  m.callable = handler.id;
  m.file = file;
  m.line = line;
  m.node = rule.node;
  m.match_kind = kind;
  m.entry_kind = rule.kind;
  return m;
}

void match_attributes_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                            std::vector<EntryMatch>& out) {
  if (rule.attributes.empty()) return;
  for_each_eligible(ctx, idx, [&](const CallableNode& c) {
    // There is no break after a hit: a callable with two matching attributes yields two records,
    // each with its own detail and evidence.
    for (const std::string& text : c.attributes) {
      if (!attribute_in_rule_list(rule.attributes, text)) continue;
      const std::string_view segment = last_segment(attribute_head(text), ".:");
      const auto argument = attribute_first_string_arg(text);
      out.push_back(make_entry_match(rule, c, MatchKind::Attribute, c.file, c.start_line,
                                     argument ? call_text(segment, *argument) : std::string(),
                                     std::string(trim_white_space(text))));
    }
  });
}

void match_base_types_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                            std::vector<EntryMatch>& out) {
  if (rule.base_types.empty() || idx.bases.empty()) return;
  for_each_eligible_on_pool<Climb>(ctx, idx, out, [&](const CallableNode& c, Climb& climb, std::vector<EntryMatch>& found) {
    // Here the methods list narrows the base-type match: a callable must fit both lists. With no
    // methods listed, every eligible callable whose class reaches a rule base is taken.
    if (!rule.methods.empty() &&
        !any_equal_ignoring_ascii_case<std::string>(rule.methods, runtime_callback_name(c.language, c.simple_name))) {
      return;
    }
    // Bases are keyed by the callable's file and start byte; a callable without an entry there
    // cannot match.
    const auto* own = idx.bases.at_position(SourcePosition{c.file, c.start_byte});
    if (own == nullptr) return;
    // Compares the texts and not the addresses, since sibling methods hold separate but equal
    // lists. The remembered answer also depends on the rule's base types, which is sound because a
    // `Climb` lives for one run of one rule.
    if (climb.last_own == nullptr || *climb.last_own != *own) {
      climb.last_found = matching_base(idx.bases, *own, rule.base_types, climb);
      climb.last_own = own;
    }
    const std::string* base = climb.last_found;
    if (base == nullptr) return;
    found.push_back(make_entry_match(rule, c, MatchKind::BaseType, c.file, c.start_line, {},
                                     quoted("declares `", *base, "`")));
  });
}

void match_methods_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                         std::vector<EntryMatch>& out) {
  // With base types present the methods list is a filter of the base-type stage; matching it here
  // as well would accept same-named methods of unrelated classes.
  if (rule.methods.empty() || !rule.base_types.empty()) return;
  for_each_eligible(ctx, idx, [&](const CallableNode& c) {
    if (!any_equal_ignoring_ascii_case<std::string>(rule.methods, runtime_callback_name(c.language, c.simple_name))) {
      return;
    }
    out.push_back(make_entry_match(rule, c, MatchKind::BaseType, c.file, c.start_line, {},
                                   "`" + c.simple_name + "` satisfies an implicitly-implemented " + rule.id +
                                       " interface"));
  });
}

void match_visibility_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                            std::vector<EntryMatch>& out) {
  // Rules that answer kMatchByLists are left to the list-driven stages; for the others, visibility
  // alone decides.
  if (is_solidity_public_rule(rule.id, rule.language) == kMatchByLists) return;
  for_each_eligible(ctx, idx, [&](const CallableNode& c) {
    if (!equal_ignoring_ascii_case(c.visibility, "public") && !equal_ignoring_ascii_case(c.visibility, "external")) {
      return;
    }
    out.push_back(make_entry_match(rule, c, MatchKind::Attribute, c.file, c.start_line, c.simple_name,
                                   quoted("`", c.visibility, "` visibility")));
  });
}

// Works in two passes: it first gathers the callback names that class declarations imply, then
// looks for methods bearing them. A property "size" declared in class "ui.Panel" asks for
// "on_size" under the owner "ui.Panel" or "Panel".
void match_observers_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                           std::vector<EntryMatch>& out) {
  if (rule.observer_types.empty()) return;
  const std::unordered_set<std::string_view> types(rule.observer_types.begin(), rule.observer_types.end());
  // Callback names per owner as written, and per the owner's last dotted segment: a method
  // matches when its own owner equals either form of a declaring class.
  using Callbacks = std::unordered_set<std::string>;
  // Keys are views into the extractions' class names, which outlive both tables.
  std::unordered_map<std::string_view, Callbacks> by_owner;
  std::unordered_map<std::string_view, Callbacks> by_owner_tail;
  for (const FileExtraction& x : ctx.extractions) {
    if (x.language != rule.language) continue;
    for (const ClassAttributeCall& fact : x.class_attribute_calls) {
      if (!types.contains(fact.callee)) continue;
      std::string callback = "on_" + fact.attribute;
      // Inserts a copy first, because the next statement moves the string away.
      by_owner_tail[last_segment(fact.class_name, ".")].insert(callback);
      by_owner[fact.class_name].insert(std::move(callback));
    }
  }
  // Both tables are filled together, so testing one covers both.
  if (by_owner.empty()) return;
  auto declares = [](const std::unordered_map<std::string_view, Callbacks>& table, std::string_view owner,
                     const std::string& name) {
    const auto it = table.find(owner);
    return it != table.end() && it->second.contains(name);
  };
  for_each_eligible(ctx, idx, [&](const CallableNode& c) {
    // Every gathered name starts with this prefix, so other callables are dropped before the owner
    // is worked out.
    if (!c.simple_name.starts_with("on_")) return;
    const std::string_view owner = owner_head_of(c.qualified_name);
    if (!declares(by_owner, owner, c.simple_name) && !declares(by_owner_tail, owner, c.simple_name)) return;
    out.push_back(make_entry_match(rule, c, MatchKind::Attribute, c.file, c.start_line, {},
                                   quoted("`", c.simple_name, "` is an observer callback for a declared property")));
  });
}

std::vector<EntryMatch> match_framework_rule(const FrameworkMatchContext& ctx, const FrameworkRule& rule) {
  const LanguageIndexes& idx = ctx.indexes_for(rule.language);
  std::vector<EntryMatch> out;
  match_attributes_stage(ctx, idx, rule, out);
  match_base_types_stage(ctx, idx, rule, out);
  match_methods_stage(ctx, idx, rule, out);
  match_registrars_stage(ctx, idx, rule, out);
  match_worker_modules_stage(ctx, rule, out);
  match_visibility_stage(ctx, idx, rule, out);
  match_observers_stage(ctx, idx, rule, out);
  return out;
}

}  // namespace qov
