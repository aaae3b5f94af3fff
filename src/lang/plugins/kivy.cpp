// The Kivy plugin: rule files (.kv) whose property values and event handlers are Python.
// It records how a rule file calls into Python: each "on_" handler that calls something is
// a callable, each call in a property value a call site with the receiver as written and
// the class that receiver stands for; calls that no handler encloses fall under a callable
// for their rule, and calls in a stretch the grammar could not parse under one for that
// stretch. Every callable carries the tag "kv-binding": the Kivy runtime invokes it.
//
// The walk is iterative (tree_walk.hpp); the visitor keeps the enclosing rules and widgets
// on its own stacks and restores the handler a later property may extend on the way up.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/paths.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/kivy_scan.hpp"
#include "lang/plugins/kivy_visitor.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_kivy(void);

namespace qov {
namespace {

constexpr GrammarName<KvKind> kKivyKinds[] = {
    {KvKind::Rule, "rule"},
    {KvKind::Selector, "selector"},
    {KvKind::Widget, "widget"},
    {KvKind::Property, "property"},
    {KvKind::Comment, "comment"},
    {KvKind::Expression, "expression"},
    {KvKind::Identifier, "identifier"},
    {KvKind::Punctuation, "punctuation"},
    {KvKind::ListExpression, "list_expression"},
    {KvKind::DictionaryExpression, "dictionary_expression"},
    {KvKind::ParenthesizedExpression, "parenthesized_expression"},
};
static_assert(names_in_order<KvKind>(kKivyKinds, 1));

constexpr GrammarName<KvField> kKivyFields[] = {
    {KvField::Name, "name"},
    {KvField::Value, "value"},
    {KvField::Body, "body"},
};
static_assert(names_in_order<KvField>(kKivyFields, 0));

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// The file stem when it begins with an ASCII capital or "_" (LoginApp.kv gives LoginApp),
// else empty: the owner of what lies outside every rule.
std::string module_of(std::string_view path) {
  const std::optional<std::string_view> name = path_file_name(path);
  if (!name) return {};
  std::string_view stem = *name;
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos && dot != 0 && stem != "..") stem = stem.substr(0, dot);
  if (stem.empty() || !is_valid_utf8(stem)) return {};
  const char first = stem.front();
  return (first >= 'A' && first <= 'Z') || first == '_' ? std::string(stem) : std::string();
}

struct SiteKey {
  std::uint32_t byte;
  std::string callee;
  bool operator==(const SiteKey&) const = default;
};
struct SiteKeyHash {
  std::size_t operator()(const SiteKey& k) const noexcept {
    return std::hash<std::string>{}(k.callee) ^ (std::hash<std::uint32_t>{}(k.byte) * 0x9E3779B97F4A7C15ULL);
  }
};

// The candidate calls of one property or stretch: each (byte, name) once, in found order.
class CallList {
 public:
  void add(KvCall call) {
    if (seen_.insert(SiteKey{call.byte, call.name}).second) calls_.push_back(std::move(call));
  }
  void add_all(std::vector<KvCall> calls) {
    for (KvCall& c : calls) add(std::move(c));
  }
  const std::vector<KvCall>& calls() const { return calls_; }

 private:
  std::vector<KvCall> calls_;
  std::unordered_set<SiteKey, SiteKeyHash> seen_;
};

class KivyVisitor {
 public:
  KivyVisitor(const KivyGrammar& g, std::string_view source, std::string module, FileExtraction& out)
      : g_(g), source_(source), lines_(source), module_(std::move(module)), out_(out) {}

  Descend enter(TSNode node) {
    path_.push_back(node);
    switch (g_.kind(node)) {
      case KvKind::Rule: enter_rule(node); break;
      case KvKind::Widget:
        if (!enter_widget(node)) return Descend::Skip;
        break;
      case KvKind::Property:
        visit_property(node);
        return Descend::Skip;
      default: break;
    }
    note_property_extents(node);
    return Descend::Children;
  }

  void leave(TSNode node) {
    if (ts_node_is_error(node)) record_suite(node);
    if (!scopes_.empty() && scopes_.back().id == node.id) {
      const Scope& scope = scopes_.back();
      binding_ = scope.saved_binding;
      (scope.rule ? rules_ : widgets_).pop_back();
      scopes_.pop_back();
    }
    path_.pop_back();
  }

  // After the walk: the rule headers of the text, and the calls under them that no
  // property or stretch recorded.
  void rule_pass();

 private:
  struct Scope {
    const void* id;
    bool rule;
    std::optional<std::size_t> saved_binding;
  };

  void enter_rule(TSNode node) {
    TSNode selector{};
    for_each_child(node, [&](TSNode child) {
      if (!g_.is(child, KvKind::Selector)) return false;
      selector = child;
      return true;
    });
    if (ts_node_is_null(selector)) return;
    const TSNode name_node = g_.field(selector, KvField::Name);
    const std::string_view name = ts_node_is_null(name_node) ? std::string_view() : node_text(name_node, source_);
    if (name.empty()) return;
    rules_.emplace_back(name);
    open_scope(node, true);
  }

  // False when the widget is a line of Python the grammar took for a widget: its calls
  // become a stretch of their own and its children are not visited.
  bool enter_widget(TSNode node) {
    const TSNode name_node = g_.field(node, KvField::Name);
    const std::string_view name = ts_node_is_null(name_node) ? std::string_view() : node_text(name_node, source_);
    if (name.empty()) return true;
    if (is_python_keyword(name)) {
      record_suite(node);
      return false;
    }
    if (widgets_.empty() && rules_.empty() && root_widget_.empty()) root_widget_ = name;
    widgets_.emplace_back(name);
    open_scope(node, false);
    return true;
  }

  void open_scope(TSNode node, bool rule) {
    scopes_.push_back(Scope{node.id, rule, binding_});
    binding_.reset();
  }

  std::string owner_text() const {
    if (!rules_.empty()) return rules_.back();
    if (!module_.empty()) return module_;
    if (!root_widget_.empty()) return root_widget_;
    return "kv";
  }

  std::optional<std::string_view> current_widget() const {
    if (widgets_.empty()) return std::nullopt;
    return widgets_.back();
  }

  // Where each property among the node's children ends once it takes in the siblings after
  // it that belong to its value: lines of a Python body the grammar could not parse as part
  // of it (errors, comments, token runs, keyword-named widgets, anonymous tokens). One pass
  // over the children: each sibling is taken in by at most one property.
  void note_property_extents(TSNode node) {
    const std::uint32_t count = ts_node_child_count(node);
    if (count == 0) return;
    std::vector<TSNode> children;
    children.reserve(count);
    for_each_child(node, [&](TSNode child) {
      children.push_back(child);
      return false;
    });
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (!g_.is(children[i], KvKind::Property)) continue;
      std::uint32_t end = ts_node_end_byte(children[i]);
      std::size_t j = i + 1;
      for (; j < children.size() && absorbed(children[j]); ++j) end = std::max(end, ts_node_end_byte(children[j]));
      extent_[children[i].id] = end;
      i = j - 1;
    }
  }

  bool absorbed(TSNode sibling) const {
    if (!ts_node_is_named(sibling) || ts_node_is_error(sibling)) return true;
    switch (g_.kind(sibling)) {
      case KvKind::Comment:
      case KvKind::Expression:
      case KvKind::Identifier:
      case KvKind::Punctuation:
      case KvKind::ListExpression:
      case KvKind::DictionaryExpression:
      case KvKind::ParenthesizedExpression:
        return true;
      case KvKind::Widget: {
        const TSNode name = g_.field(sibling, KvField::Name);
        return !ts_node_is_null(name) && is_python_keyword(node_text(name, source_));
      }
      default:
        return false;
    }
  }

  void visit_property(TSNode node);
  void record_suite(TSNode node);
  void record_sites(const std::vector<KvCall>& calls, std::string_view owner, std::optional<std::string_view> widget);
  void record_site(const KvCall& call, std::string hint);
  std::size_t record_callable(std::string name, std::string qualified, std::string signature, std::uint32_t start_line,
                              std::uint32_t end_line, std::uint32_t start_byte, std::uint32_t end_byte);

  const KivyGrammar& g_;
  std::string_view source_;
  KvLines lines_;
  std::string module_;
  FileExtraction& out_;

  std::optional<std::size_t> binding_;
  std::vector<std::string> rules_;
  std::vector<std::string> widgets_;
  std::string root_widget_;
  std::vector<Scope> scopes_;
  std::vector<TSNode> path_;  // the nodes entered and not yet left, the current one last
  std::unordered_map<const void*, std::uint32_t> extent_;
  std::unordered_map<SiteKey, std::size_t, SiteKeyHash> first_site_;  // (byte, callee) -> first call site
};

void KivyVisitor::visit_property(TSNode node) {
  const TSNode c = ts_node_named_child(node, 0);
  if (ts_node_is_null(c)) return;
  const TSNode name_node = g_.field(c, KvField::Name);
  if (ts_node_is_null(name_node)) return;
  const std::string name(trim_white_space(node_text(name_node, source_)));
  if (name.empty()) return;

  CallList candidates;
  TSNode value = g_.field(c, KvField::Value);
  if (ts_node_is_null(value)) value = g_.field(c, KvField::Body);
  if (!ts_node_is_null(value)) {
    std::vector<KvCall> from_tree;
    kivy_expression_calls(source_, value, from_tree);
    candidates.add_all(std::move(from_tree));
    candidates.add_all(kivy_text_calls(source_, lines_, ts_node_start_byte(value), ts_node_end_byte(value)));
  } else {
    candidates.add_all(kivy_text_calls(source_, lines_, ts_node_start_byte(c), ts_node_end_byte(c)));
  }
  const std::uint32_t start = ts_node_start_byte(node);
  std::uint32_t end = ts_node_end_byte(node);
  if (const auto it = extent_.find(node.id); it != extent_.end()) end = std::max(end, it->second);
  candidates.add_all(kivy_text_calls(source_, lines_, start, end));
  const std::vector<KvCall>& calls = candidates.calls();
  if (calls.empty()) return;

  std::uint64_t maxcall = 0;
  for (const KvCall& call : calls) maxcall = std::max<std::uint64_t>(maxcall, std::uint64_t{call.byte} + call.name.size() + 2);
  const std::uint32_t node_end_line = ts_node_end_point(node).row + 1;

  if (name.size() >= 3 && name.starts_with("on_")) {
    // The end may pass the end of the text by a byte or two (a call's name plus its
    // parentheses, counted whether written or not): readers of callable spans clamp.
    const auto e = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(end, maxcall), UINT32_MAX));
    const std::uint32_t start_line = ts_node_start_point(node).row + 1;
    const std::uint32_t end_line = std::max(lines_.line_of(std::max<std::uint32_t>(start, e == 0 ? 0 : e - 1)), node_end_line);
    binding_ = record_callable(name, owner_text() + "." + name + ":" + std::to_string(start_line),
                               name + ": " + std::string(kEllipsis), start_line, end_line, start, e);
  } else if (binding_) {
    // A plain property after a handler of the same widget: its calls count as the handler's,
    // but the handler never reaches past the widget that holds them both.
    const std::uint64_t cap = path_.size() >= 3 ? ts_node_end_byte(path_[path_.size() - 3]) : ts_node_end_byte(node);
    const auto m = static_cast<std::uint32_t>(std::min(maxcall, cap));
    ExtractedCallable& handler = out_.callables[*binding_];
    if (handler.end_byte < m) handler.end_byte = m;
    handler.end_line = std::max(handler.end_line, lines_.line_of(m == 0 ? 0 : m - 1));
  }
  record_sites(calls, owner_text(), current_widget());
}

void KivyVisitor::record_suite(TSNode node) {
  std::vector<KvCall> calls = kivy_text_calls(source_, lines_, ts_node_start_byte(node), ts_node_end_byte(node));
  std::erase_if(calls, [&](const KvCall& c) { return first_site_.contains(SiteKey{c.byte, c.name}); });
  if (calls.empty()) return;
  const auto [start_line, end_line] = node_line_span(node);
  const std::string owner = owner_text();
  record_callable("kv_suite", owner + ".kv_suite:" + std::to_string(start_line), std::string(kEllipsis), start_line,
                  end_line, ts_node_start_byte(node), ts_node_end_byte(node));
  record_sites(calls, owner, current_widget());
}

void KivyVisitor::record_sites(const std::vector<KvCall>& calls, std::string_view owner,
                               std::optional<std::string_view> widget) {
  for (const KvCall& call : calls) record_site(call, kivy_receiver_owner(call.receiver, owner, widget));
}

void KivyVisitor::record_site(const KvCall& call, std::string hint) {
  CallSite site;
  site.callee = call.name;
  site.receiver = call.receiver;
  site.consumer = std::move(hint);
  site.line = call.line;
  site.byte = call.byte;
  first_site_.try_emplace(SiteKey{call.byte, call.name}, out_.calls.size());
  out_.calls.push_back(std::move(site));
}

std::size_t KivyVisitor::record_callable(std::string name, std::string qualified, std::string signature,
                                         std::uint32_t start_line, std::uint32_t end_line, std::uint32_t start_byte,
                                         std::uint32_t end_byte) {
  ExtractedCallable c;
  c.name = std::move(name);
  c.qualified_name = std::move(qualified);
  c.signature = std::move(signature);
  c.attributes = {"kv-binding"};
  c.start_line = start_line;
  c.end_line = end_line;
  c.start_byte = start_byte;
  c.end_byte = end_byte;
  c.vis = Visibility::Public;
  c.kind = ExtractedCallableKind::InherentMethod;
  out_.callables.push_back(std::move(c));
  return out_.callables.size() - 1;
}

struct RuleHeader {
  std::string name;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

bool blank(char c) { return c == ' ' || c == '\t'; }

// The header on the line at `at`: `<Name>:` or `<Name@Base+Other>:` after any blanks,
// followed by a colon or the end of the line.
std::optional<std::string_view> rule_header_at(std::string_view s, std::size_t at) {
  std::size_t p = at;
  while (p < s.size() && blank(s[p])) ++p;
  if (p + 1 >= s.size() || s[p] != '<') return std::nullopt;
  const char first = s[p + 1];
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_')) return std::nullopt;
  const auto [name, after] = kivy_identifier_at(s, p + 1);
  p = after;
  if (p < s.size() && s[p] == '@') {
    ++p;
    while (p < s.size() && ((s[p] >= 'A' && s[p] <= 'Z') || (s[p] >= 'a' && s[p] <= 'z') || s[p] == '_' || s[p] == '+')) {
      ++p;
    }
  }
  if (p >= s.size() || s[p] != '>') return std::nullopt;
  ++p;
  while (p < s.size() && blank(s[p])) ++p;
  if (p >= s.size() || (s[p] != ':' && s[p] != '\n' && s[p] != '\r')) return std::nullopt;
  return name;
}

std::vector<RuleHeader> rule_headers(std::string_view s) {
  std::vector<RuleHeader> headers;
  for (std::size_t line = 0; line < s.size();) {
    if (s[line] != '\n') {
      if (const auto name = rule_header_at(s, line)) {
        headers.push_back(RuleHeader{std::string(*name), static_cast<std::uint32_t>(line), 0});
      }
    }
    const std::size_t nl = s.find('\n', line);
    if (nl == std::string_view::npos) break;
    line = nl + 1;
  }
  for (std::size_t i = 0; i < headers.size(); ++i) {
    headers[i].end = i + 1 < headers.size() ? headers[i + 1].start : static_cast<std::uint32_t>(s.size());
  }
  return headers;
}

void KivyVisitor::rule_pass() {
  const std::vector<RuleHeader> headers = rule_headers(source_);
  if (headers.empty()) return;
  // The call sites the walk recorded that no callable of the walk encloses, by byte: the
  // rule callables made below each cover their own header's text only, so they never
  // change the answer for another header.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  for (const ExtractedCallable& c : out_.callables) {
    if (c.start_byte < c.end_byte) spans.emplace_back(c.start_byte, c.end_byte);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
  for (const auto& span : spans) {
    if (!merged.empty() && span.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, span.second);
    } else {
      merged.push_back(span);
    }
  }
  const auto enclosed = [&](std::uint32_t byte) {
    auto it = std::upper_bound(merged.begin(), merged.end(), std::pair{byte, UINT32_MAX});
    return it != merged.begin() && std::prev(it)->second > byte;
  };
  std::vector<std::uint32_t> loose;
  for (const CallSite& site : out_.calls) {
    if (!enclosed(site.byte)) loose.push_back(site.byte);
  }
  std::sort(loose.begin(), loose.end());

  for (const RuleHeader& h : headers) {
    bool recorded = false;
    const auto record_rule = [&] {
      if (recorded) return;
      recorded = true;
      const std::uint32_t last = std::max(h.start, h.end == 0 ? 0 : h.end - 1);
      record_callable("kv_rule", h.name + ".kv_rule:" + std::to_string(lines_.line_of(h.start)),
                      std::string(kEllipsis), lines_.line_of(h.start), lines_.line_of(last), h.start, h.end);
    };
    for (const KvCall& call : kivy_text_calls(source_, lines_, h.start, h.end)) {
      std::string hint = kivy_receiver_owner(call.receiver, h.name, std::nullopt);
      if (const auto it = first_site_.find(SiteKey{call.byte, call.name}); it != first_site_.end()) {
        CallSite& site = out_.calls[it->second];
        if (site.consumer != hint && (call.receiver.empty() || call.receiver == "root")) site.consumer = std::move(hint);
        continue;
      }
      record_rule();
      record_site(call, std::move(hint));
    }
    if (!recorded && !out_.calls.empty()) {
      const auto it = std::lower_bound(loose.begin(), loose.end(), h.start);
      if (it != loose.end() && *it < h.end) record_rule();
    }
  }
}

}  // namespace

const KivyGrammar& kivy_grammar() {
  static const KivyGrammar grammar(tree_sitter_kivy(), kKivyKinds, kKivyFields);
  return grammar;
}

std::vector<std::string> kivy_grammar_gaps(const TSLanguage* language) {
  return KivyGrammar(language, kKivyKinds, kKivyFields).gaps();
}

FileExtraction kivy_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                            std::string_view source) {
  FileExtraction out = new_file_extraction(std::string(path), "kivy", file);
  if (tree == nullptr) return out;
  KivyVisitor visitor(kivy_grammar().checked(), source, module_of(path), out);
  walk_tree(ts_tree_root_node(tree), visitor);
  visitor.rule_pass();
  return out;
}

}  // namespace qov
