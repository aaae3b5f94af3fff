/*
 * Renders a framework coverage report as aligned text and wraps it in notices. The section builder
 * writes a header and two rows, then hands its string to the notice builder, which appends the
 * language row and the closing warnings to whatever text it receives. Labels are padded to 16
 * bytes so that items start after 17, and widths are reckoned in bytes, except for the item
 * separator, which counts as 3 columns.
 */
#include "driver/coverage_section.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>

#include "core/unicode.hpp"

namespace qov {
namespace {

constexpr std::string_view kRecognisedLabel = "  recognised    ";
constexpr std::string_view kSeenLabel = "  seen, no rules";
constexpr std::string_view kNoRulesLabel = "  no rules      ";
constexpr std::string_view kItemSeparator = " \u00b7 ";  // 4 bytes, 3 columns
constexpr std::size_t kItemIndent = 17;
constexpr std::size_t kNoteIndent = 19;
constexpr std::size_t kItemsEndBefore = 77;
constexpr std::size_t kNoteWidth = 78;
// From this many seen frameworks on, the row lists only the first few ids.
constexpr std::size_t kCompactSeenRows = 7;
constexpr std::size_t kCompactIds = 6;

std::string recognised_item(const RecognisedFramework& r, bool with_language) {
  std::string item = r.rule_id;
  if (with_language) item += "/" + r.language;
  item += " (";
  item += text_of(r.kind);
  item += ", " + std::to_string(r.entries) + (r.entries == 1 ? " entry)" : " entries)");
  return item;
}

void append_recognised_row(const std::vector<RecognisedFramework>& rows, std::string& out) {
  out += kRecognisedLabel;
  if (rows.empty()) {
    out += " (none)\n";
    return;
  }
  // An id found in several rows gets its language appended to tell the rows apart. The keys view
  // strings owned by rows, which outlives the map.
  std::map<std::string_view, int> rows_per_id;
  for (const auto& r : rows) ++rows_per_id[r.rule_id];
  std::size_t column = kRecognisedLabel.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string item = recognised_item(rows[i], rows_per_id[rows[i].rule_id] > 1);
    if (i == 0) {
      out += " " + item;
      column = kItemIndent + item.size();
    } else if (column + 3 + item.size() < kItemsEndBefore) {
      // The separator adds 4 bytes but only 3 to the column. After a first item of 30 bytes the
      // column is 47, so one of 26 still fits (76), while one of 27 would reach 77 and starts a
      // new line.
      out += kItemSeparator;
      out += item;
      column += 3 + item.size();
    } else {
      out += "\n" + std::string(kItemIndent, ' ') + item;
      column = kItemIndent + item.size();
    }
  }
  out += "\n";
}

// The words of a note (split at any Unicode white space), filled into lines indented by 19
// spaces and at most 78 bytes long; a word that alone passes the width stands alone.
void append_note(std::string_view note, std::string& out) {
  // The indent counts towards the 78 bytes, which leaves 59 for words and the spaces between them.
  std::string line(kNoteIndent, ' ');
  bool empty = true;
  auto add_word = [&](std::string_view word) {
    if (word.empty()) return;
    if (empty) {
      line += word;
      empty = false;
    } else if (line.size() + 1 + word.size() <= kNoteWidth) {
      line += " ";
      line += word;
    } else {
      out += line + "\n";
      line = std::string(kNoteIndent, ' ');
      line += word;
    }
  };
  std::size_t word_start = 0;
  std::size_t pos = 0;
  while (pos < note.size()) {
    const std::size_t at = pos;
    const std::int32_t cp = decode_utf8(note, pos);
    // decode_utf8 gives -1 for invalid bytes but still moves pos, so they stay part of the word
    // and the loop goes on.
    if (cp >= 0 && is_white_space(cp)) {
      add_word(note.substr(word_start, at - word_start));
      // pos is already past the white space, so a run of it yields empty words, which add_word
      // drops.
      word_start = pos;
    }
  }
  add_word(note.substr(word_start));
  // A note that is empty or all white space prints nothing.
  if (!empty) out += line + "\n";
}

void append_seen_row(const std::vector<SeenFramework>& rows, std::string& out) {
  if (rows.empty()) {
    out += std::string(kSeenLabel) + " (none)\n";
    return;
  }
  if (rows.size() >= kCompactSeenRows) {
    std::vector<std::string_view> ids;
    for (const auto& r : rows) ids.push_back(r.rule_id);
    std::sort(ids.begin(), ids.end());
    // unique drops only neighbouring duplicates, hence the sort before it.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string joined;
    for (std::size_t i = 0; i < ids.size() && i < kCompactIds; ++i) {
      if (i != 0) joined += ", ";
      joined += ids[i];
    }
    const std::string indent(kItemIndent, ' ');
    // The count is of rows, while the list and its ellipsis go by distinct ids: 9 rows sharing 6
    // ids print 9, all six ids and no ellipsis.
    out += std::string(kSeenLabel) + " " + std::to_string(rows.size()) +
           " framework(s) detected, entries NOT enumerated:\n" + indent + joined +
           (ids.size() > kCompactIds ? ", \u2026" : "") + "\n" + indent +
           "(pass --framework-coverage for the full list and the reason for each)\n";
    return;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SeenFramework& r = rows[i];
    out += i == 0 ? std::string(kSeenLabel) : std::string(kSeenLabel.size(), ' ');
    out += " " + r.rule_id + " \u2014 found in " + std::to_string(r.files) + " file(s), entries NOT enumerated\n";
    append_note(r.reason, out);
  }
}

}  // namespace

std::string framework_coverage_section(const FrameworkCoverageReport& report) {
  std::string text = "framework coverage\n";
  append_recognised_row(report.recognised, text);
  append_seen_row(report.seen_no_rules, text);
  return framework_coverage_notice(report, std::move(text));
}

std::string framework_coverage_notice(const FrameworkCoverageReport& report, std::string text) {
  if (!report.unruled_languages.empty()) {
    std::uint64_t files = 0;
    std::string languages;
    for (const auto& l : report.unruled_languages) {
      files += l.files;
      if (!languages.empty()) languages += ", ";
      languages += l.language;
    }
    text += std::string(kNoRulesLabel) + std::to_string(files) + " file(s) in languages with no framework rules (" +
            languages + ")\n";
  }
  text +=
      "\n"
      "  Entry-node coverage is PARTIAL. Handlers of the frameworks listed under\n"
      "  \"seen, no rules\" are not represented and will still appear unreferenced.\n";
  std::uint64_t network_entries = 0;
  for (const auto& r : report.recognised) {
    if (r.kind == EntryKind::Network) network_entries += r.entries;
  }
  // Goes by entries, not rows: a network framework recognised with 0 entries does not bring the
  // note.
  if (network_entries != 0) {
    text +=
        "  Reachability from a `network` entry is not proof of attacker-controlled\n"
        "  data flow \u2014 qov does no taint tracking.\n";
  }
  return text;
}

void append_framework_notices(const FrameworkCoverageReport& report, std::vector<Notice>& notices) {
  // Languages without rules do not by themselves bring the section; a framework must have been
  // recognised or seen.
  if (!report.recognised.empty() || !report.seen_no_rules.empty()) {
    notices.push_back(Notice::info("\n" + framework_coverage_section(report)));
  }
  if (report.nodes_minted != 0 || report.root_marked_only != 0) {
    notices.push_back(Notice::info("qov: framework entries: " + std::to_string(report.nodes_minted) +
                                   " node(s) minted, " + std::to_string(report.root_marked_only) +
                                   " root-marked only \u2014 INFERRED, not observed\n"));
  }
}

}  // namespace qov
