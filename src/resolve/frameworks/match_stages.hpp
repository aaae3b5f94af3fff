// The stages of per-rule matching, shared between the files that implement them. Each
// appends its records to `out` and does nothing when its condition does not hold.
#pragma once

#include <string>
#include <vector>

#include "resolve/frameworks/entry_match.hpp"
#include "resolve/frameworks/framework_rule.hpp"
#include "resolve/frameworks/match_context.hpp"

namespace qov {

// A record for `handler` under `rule`: the rule's id, node flag and kind, the handler's
// qualified name and id, and the given place and texts.
EntryMatch make_entry_match(const FrameworkRule& rule, const CallableNode& handler, MatchKind kind, FileId file,
                            std::uint32_t line, std::string detail, std::string evidence);

// Stages that start from callables (match_rule.cpp).
void match_attributes_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                            std::vector<EntryMatch>& out);
void match_base_types_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                            std::vector<EntryMatch>& out);
void match_methods_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                         std::vector<EntryMatch>& out);
void match_visibility_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                            std::vector<EntryMatch>& out);
void match_observers_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                           std::vector<EntryMatch>& out);

// Stages that start from captured call sites and imports (registrar_match.cpp).
void match_registrars_stage(const FrameworkMatchContext& ctx, const LanguageIndexes& idx, const FrameworkRule& rule,
                            std::vector<EntryMatch>& out);
void match_worker_modules_stage(const FrameworkMatchContext& ctx, const FrameworkRule& rule,
                                std::vector<EntryMatch>& out);

}  // namespace qov
