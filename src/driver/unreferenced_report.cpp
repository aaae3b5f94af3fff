/*
 * Collects the destination of each edge into a set, then turns the callables outside it into
 * sorted rows and hands them over inside one notice, followed by the end marker. The graph and the
 * marks are only read.
 */
#include "driver/unreferenced_report.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/unicode.hpp"

namespace qov {

void report_unreferenced_callables(const Graph& graph, std::span<const FrameworkRuleMatch> framework_root_marks,
                                   std::vector<Notice>& notices) {
  std::unordered_set<CallableId> called;
  called.reserve(graph.edges.size());
  for (const CallEdge& e : graph.edges) called.insert(e.dst);
  std::unordered_map<CallableId, const std::string*> rule_of;
  // The map points at the marks' own strings; a rule is copied only into a row that is reported.
  for (const FrameworkRuleMatch& mark : framework_root_marks) rule_of[mark.callable] = &mark.rule;

  std::vector<UnreferencedRow> rows;
  for (const auto& [id, c] : graph.callables) {
    if (c.synthetic || called.contains(id)) continue;
    UnreferencedRow row;
    row.qualified_name = c.qualified_name;
    if (const FileRecord* file = graph.files.find(c.file)) row.file = to_lossy_text(file->path);
    if (const auto rule = rule_of.find(id); rule != rule_of.end()) row.framework_rule = *rule->second;
    row.start_line = c.start_line;
    rows.push_back(std::move(row));
  }
  // Names can repeat, so the start line decides between them; rows equal in both keep the order of
  // `graph.callables`.
  std::stable_sort(rows.begin(), rows.end(), [](const UnreferencedRow& a, const UnreferencedRow& b) {
    if (a.qualified_name != b.qualified_name) return a.qualified_name < b.qualified_name;
    return a.start_line < b.start_line;
  });
  Notice report = Notice::mark(NoticeKind::UnreferencedReport);
  report.rows = std::move(rows);
  notices.push_back(std::move(report));
  notices.push_back(Notice::mark(NoticeKind::OutputEnd));
}

}  // namespace qov
