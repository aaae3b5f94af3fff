#include "core/external.hpp"

#include <algorithm>
#include <optional>

#include "core/stdlib_name_lists.hpp"

namespace qov {
namespace {

std::vector<StdlibNameSet> build_stdlib_name_sets() {
  std::vector<StdlibNameSet> sets;
  const auto lists = stdlib_name_lists();
  sets.reserve(lists.size());
  for (const auto& list : lists) sets.push_back({list.language, name_list_to_set(list.text)});
  return sets;
}

// A call's callee split into an optional qualifier and the tail the qualifier leads to.
struct SplitCallee {
  std::optional<std::string_view> qualifier;
  std::string_view tail;
};

// With a receiver, the receiver qualifies the whole name. Without one, the name splits at its
// last '.' or ':' unless that separator is its first or last character: "a::b::c" gives
// "a::b:" and "c" (the qualifier keeps its trailing colon), ".hidden" and "end." stay whole.
SplitCallee split_callee(const AuditUnresolvedCall& call) {
  if (!call.receiver_hint.empty()) return {std::string_view(call.receiver_hint), call.name};
  const std::string_view name = call.name;
  const std::size_t at = name.find_last_of(".:");
  if (at == std::string_view::npos || at == 0 || at + 1 == name.size()) return {std::nullopt, name};
  return {name.substr(0, at), name.substr(at + 1)};
}

// PHP writes a function of the global namespace fully qualified as `\strlen`: the name is
// the part after the backslash. A namespaced name (`\App\helper`) keeps its path.
SplitCallee php_global_name(SplitCallee split) {
  if (!split.qualifier && split.tail.size() > 1 && split.tail.front() == '\\' &&
      split.tail.find('\\', 1) == std::string_view::npos) {
    split.tail.remove_prefix(1);
  }
  return split;
}

enum class Group { Unresolved, Stdlib, External };

// The module a local name stands for in one of the file's import maps, or none.
const std::string* lookup_module(const FileImportMaps* maps, const TextMap FileImportMaps::*which,
                                 std::string_view key) {
  if (maps == nullptr) return nullptr;
  const TextMap& map = maps->*which;
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

bool is_self_qualifier(std::string_view q) {
  return std::find(std::begin(kSelfQualifiers), std::end(kSelfQualifiers), q) != std::end(kSelfQualifiers);
}

// The ladder of rules, first match wins within each branch. L may be null (no name set);
// I is the call's file's import maps, or null.
Group classify_one(const SplitCallee& split, const StringSet& defined, const NameViewSet* library,
                   const FileImportMaps* imports) {
  const std::string_view t = split.tail;
  const bool t_defined = defined.contains(t);
  if (split.qualifier) {
    const std::string_view q = *split.qualifier;
    if (is_self_qualifier(q)) return t_defined ? Group::Unresolved : Group::External;
    const bool q_defined = defined.contains(q);
    if (library != nullptr) {
      if (!(t_defined && q_defined) && name_in_set_or_module(q, *library)) return Group::Stdlib;
      if (const std::string* module = lookup_module(imports, &FileImportMaps::module_aliases, q);
          module != nullptr && name_in_set_or_module(*module, *library)) {
        return Group::Stdlib;
      }
      if (defined.empty() && library->contains(t)) return Group::Stdlib;
    }
    return t_defined && q_defined ? Group::Unresolved : Group::External;
  }
  if (library != nullptr) {
    if (library->contains(t) && !t_defined) return Group::Stdlib;
    if (const std::string* module = lookup_module(imports, &FileImportMaps::imported_names, t);
        module != nullptr && name_in_set_or_module(*module, *library)) {
      return Group::Stdlib;
    }
  }
  return t_defined ? Group::Unresolved : Group::External;
}

}  // namespace

std::span<const StdlibNameSet> stdlib_name_sets() {
  static const std::vector<StdlibNameSet> sets = build_stdlib_name_sets();
  return sets;
}

const NameViewSet* stdlib_names_for_language(std::string_view language) {
  for (const auto& entry : stdlib_name_sets()) {
    if (entry.language == language) return &entry.names;
  }
  return nullptr;
}

NameViewSet name_list_to_set(std::string_view list) {
  NameViewSet names;
  while (!list.empty()) {
    const std::size_t nl = list.find('\n');
    std::string_view line = list.substr(0, nl);
    list = nl == std::string_view::npos ? std::string_view() : list.substr(nl + 1);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) names.insert(line);
  }
  return names;
}

bool name_in_set_or_module(std::string_view name, const NameViewSet& set) {
  if (set.contains(name)) return true;
  const std::size_t dot = name.find('.');
  return dot != std::string_view::npos && set.contains(name.substr(0, dot));
}

ClassifiedCalls classify_external_call(std::vector<AuditUnresolvedCall> calls, const StringSet& defined_names,
                                       std::string_view language, const FileImportMapsById* imports) {
  const NameViewSet* library = stdlib_names_for_language(language);
  // The groups are decided first and counted, so each list is sized once and the calls
  // move into it without moving again as it grows.
  std::vector<Group> groups(calls.size());
  std::size_t counts[3] = {0, 0, 0};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const AuditUnresolvedCall& call = calls[i];
    const FileImportMaps* maps = nullptr;
    if (imports != nullptr) {
      if (const auto it = imports->find(call.file); it != imports->end()) maps = &it->second;
    }
    SplitCallee split = split_callee(call);
    if (language == "php") split = php_global_name(split);
    groups[i] = classify_one(split, defined_names, library, maps);
    ++counts[static_cast<std::size_t>(groups[i])];
  }
  ClassifiedCalls out;
  out.unresolved_calls.reserve(counts[static_cast<std::size_t>(Group::Unresolved)]);
  out.stdlib_calls.reserve(counts[static_cast<std::size_t>(Group::Stdlib)]);
  out.external_calls.reserve(counts[static_cast<std::size_t>(Group::External)]);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    AuditUnresolvedCall& call = calls[i];
    switch (groups[i]) {
      case Group::Unresolved:
        out.unresolved_calls.push_back(std::move(call));
        break;
      case Group::Stdlib:
        call.name_screen_applied = "stdlib";
        out.stdlib_calls.push_back(std::move(call));
        break;
      case Group::External:
        call.name_screen_applied = "external";
        out.external_calls.push_back(std::move(call));
        break;
    }
  }
  return out;
}

}  // namespace qov
