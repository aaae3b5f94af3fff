/*
 * Turns the syntax node of a definition into lists of attribute texts, base-type names and
 * modifier words. Both `collect_attributes` overloads feed one `AttributeSink`, first from the
 * node's own children and then from the siblings before it; they differ in where those siblings
 * come from, a parent lookup or the child lists cached in `OpenNodes`. That cache answers
 * correctly only while the walk pairs `enter` with `leave`. Base types go from `base_type_list`
 * through `split_base_clause`, which unwraps a clause, cuts it at commas and keeps the pieces that
 * pass as type names.
 */
#include "lang/plugins/attrs.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/unicode.hpp"
#include "lang/plugins/char_classes.hpp"
#include "lang/plugins/node_text.hpp"

namespace qov {

namespace {

template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view kind) {
  return std::find(list.begin(), list.end(), kind) != list.end();
}

bool is_attribute_kind(TSNode node) { return in_list(kAttributeNodeKinds, ts_node_type(node)); }
bool is_container_kind(TSNode node) { return in_list(kAttributeContainerKinds, ts_node_type(node)); }

// An attribute list with a side index for the duplicate test, so that a definition with
// very many attributes costs linear time.
class AttributeSink {
 public:
  // The length limit counts bytes after trimming. The insertion into `seen_` is itself the
  // duplicate test, so the first occurrence fixes an entry's place in the list.
  void push(TSNode node, std::string_view source) {
    const std::string_view text = trim_white_space(node_text(node, source));
    if (text.empty() || text.size() > kMaxAttributeLen) return;
    if (!seen_.insert(std::string(text)).second) return;
    list_.emplace_back(text);
  }
  // Empties `list_` but not `seen_`, so it has to be the last call on a sink: a text pushed again
  // afterwards would still count as a duplicate.
  std::vector<std::string> take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
  std::unordered_set<std::string> seen_;
};

// The named siblings before `node`, in source order. Found from the parent once: asking
// each sibling for its previous one would search down from the root every time.
std::vector<TSNode> preceding_named_siblings(TSNode node) {
  std::vector<TSNode> before;
  const TSNode parent = ts_node_parent(node);
  if (ts_node_is_null(parent)) return before;
  bool found = false;
  for_each_named_child(parent, [&](TSNode c) {
    if (ts_node_eq(c, node)) {
      found = true;
      return true;
    }
    before.push_back(c);
    return false;
  });
  // A node that is not among its parent's named children, such as an anonymous token, has
  // collected every named child by now; without the reset they would all pass as preceding
  // siblings.
  if (!found) before.clear();
  return before;
}

// The pieces of a clause cut at the commas of bracket depth 0 or below.
std::vector<std::string_view> cut_top_level_commas(std::string_view text) {
  // With "A<B, C>, D" the first comma is met at depth 1 and kept, the second at depth 0 and cut,
  // giving "A<B, C>" and " D". Pieces are not trimmed, and the three bracket types share one
  // counter.
  std::vector<std::string_view> pieces;
  long depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '<' || c == '[') {
      ++depth;
    } else if (c == ')' || c == '>' || c == ']') {
      --depth;
    } else if (c == ',' && depth <= 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest after the last comma is added even when empty, so an empty text gives one empty
  // piece; `is_base_type_name` drops it later.
  pieces.push_back(text.substr(start));
  return pieces;
}

// Parentheses and quotes are not in the set, so a call expression or string among the bases is
// refused.
bool is_allowed_base_char(std::int32_t cp) {
  switch (cp) {
    case ' ': case ',': case '.': case ':': case '<': case '>': case '[': case '\\': case ']': case '_':
      return true;
    default:
      return is_alphanumeric(cp);
  }
}

bool is_base_type_name(std::string_view q) {
  if (q.empty() || q.size() > kMaxBaseTypeLen) return false;
  if (q.find('=') != std::string_view::npos || q.front() == '*') return false;
  // Spaces are refused only before the first '<' or '[': "Map<K, V>" has the head "Map" and
  // passes, while "unsigned int" is refused. Without a bracket the head is the whole text.
  const std::string_view head = q.substr(0, q.find_first_of("<["));
  if (head.find(' ') != std::string_view::npos) return false;
  if (in_list(kNeverBaseTypes, q)) return false;
  std::size_t pos = 0;
  const std::int32_t first = decode_utf8(q, pos);
  if (first != '_' && !is_alphabetic(first)) return false;
  // `decode_utf8` moved `pos` past the first character; the loop starts over and depends on each
  // call moving it forward.
  pos = 0;
  while (pos < q.size()) {
    if (!is_allowed_base_char(decode_utf8(q, pos))) return false;
  }
  return true;
}

}  // namespace

// Same acceptance rules as `AttributeSink::push`, but the caller's list has no side index, so each
// call scans it.
void push_attribute_text(std::vector<std::string>& list, TSNode node, std::string_view source) {
  const std::string_view text = trim_white_space(node_text(node, source));
  if (text.empty() || text.size() > kMaxAttributeLen) return;
  if (std::find(list.begin(), list.end(), text) != list.end()) return;
  list.emplace_back(text);
}

namespace {

void push_own_attributes(AttributeSink& sink, TSNode node, std::string_view source) {
  for_each_named_child(node, [&](TSNode c) {
    if (is_container_kind(c)) {
      bool any = false;
      for_each_named_child(c, [&](TSNode g) {
        if (is_attribute_kind(g)) {
          // Set even if the sink refuses the text as too long or a duplicate, so that a list with
          // real attributes is not added as a whole as well.
          any = true;
          sink.push(g, source);
        }
        return false;
      });
      // A list whose entries have another kind (attribute groups) enters as one text.
      if (!any && kind_is(c, "attribute_list")) sink.push(c, source);
    } else if (is_attribute_kind(c)) {
      sink.push(c, source);
    }
    return false;
  });
}

// The attributes of the attribute-like siblings at the end of `before` (the first `count`
// named siblings before the definition).
void push_preceding_attributes(AttributeSink& sink, const std::vector<TSNode>& before, std::size_t count,
                               std::string_view source) {
  // Walks back over the unbroken run of attribute-like siblings, then forward to keep source
  // order. For an import, @A and @B with `count` 3, `first` stops at 1 and @A is pushed before @B.
  // Any other named sibling ends the run.
  std::size_t first = count;
  while (first > 0 && (is_attribute_kind(before[first - 1]) || is_container_kind(before[first - 1]))) --first;
  for (std::size_t i = first; i < count; ++i) {
    const TSNode sibling = before[i];
    if (is_attribute_kind(sibling)) {
      sink.push(sibling, source);
    } else {
      // Unlike in `push_own_attributes`, a container here without direct attribute children adds
      // nothing.
      for_each_named_child(sibling, [&](TSNode g) {
        if (is_attribute_kind(g)) sink.push(g, source);
        return false;
      });
    }
  }
}

}  // namespace

std::vector<std::string> collect_attributes(TSNode node, std::string_view source, bool include_preceding) {
  AttributeSink sink;
  push_own_attributes(sink, node, source);
  if (include_preceding) {
    const std::vector<TSNode> before = preceding_named_siblings(node);
    push_preceding_attributes(sink, before, before.size(), source);
  }
  return sink.take();
}

struct OpenNodes::ChildList {
  std::vector<TSNode> nodes;                          // the named children, in order
  std::unordered_map<const void*, std::size_t> place;  // a child's index in `nodes`

  explicit ChildList(TSNode parent) {
    for_each_named_child(parent, [&](TSNode c) {
      // Placed before the push, while the size still equals the index this child is about to get.
      place.emplace(c.id, nodes.size());
      nodes.push_back(c);
      return false;
    });
  }
};

OpenNodes::OpenNodes() = default;
OpenNodes::~OpenNodes() = default;

void OpenNodes::enter(TSNode node) { open_.push_back(Entry{node, nullptr}); }

void OpenNodes::leave() {
  if (!open_.empty()) open_.pop_back();
}

// The returned list also holds `node` and its later siblings, so only the first `count` entries
// may be read. `count` is written only on success. The pointer stays valid until the parent is
// left: the list sits behind a `unique_ptr`, so growth of `open_` does not move it.
const std::vector<TSNode>* OpenNodes::named_siblings_before(TSNode node, std::size_t& count) {
  if (open_.empty()) return nullptr;
  // The parent: the entry below `node` when it is the innermost open node, else the
  // innermost open node itself.
  std::size_t parent = open_.size() - 1;
  if (ts_node_eq(open_.back().node, node)) {
    // The outermost open node has no entry below it, hence no known parent.
    if (parent == 0) return nullptr;
    --parent;
  }
  Entry& entry = open_[parent];
  if (entry.children == nullptr) {
    entry.children = std::make_unique<ChildList>(entry.node);
    listed_ += entry.children->nodes.size();
  }
  const ChildList& list = *entry.children;
  const auto found = list.place.find(node.id);
  if (found == list.place.end() || !ts_node_eq(list.nodes[found->second], node)) return nullptr;
  count = found->second;
  return &list.nodes;
}

std::vector<std::string> collect_attributes(TSNode node, std::string_view source, OpenNodes& open) {
  std::size_t count = 0;
  const std::vector<TSNode>* before = open.named_siblings_before(node, count);
  // The fallback finds the parent through the runtime and gives the same kind of result at a
  // higher cost.
  if (before == nullptr) return collect_attributes(node, source, true);
  AttributeSink sink;
  push_own_attributes(sink, node, source);
  push_preceding_attributes(sink, *before, count, source);
  return sink.take();
}

namespace {

// `strip_modifier_keywords` as a view into `text`.
std::string_view strip_modifier_view(std::string_view text) {
  text = trim_white_space(text);
  bool stripped = true;
  while (stripped) {
    stripped = false;
    // After a match the scan restarts at the first prefix, so order in the text does not matter:
    // "public virtual Base" becomes "virtual Base", then "Base". Each match shortens the text,
    // which ends the loop.
    for (const std::string_view prefix : kModifierPrefixes) {
      if (text.starts_with(prefix)) {
        text = trim_white_space(text.substr(prefix.size()));
        stripped = true;
        break;
      }
    }
  }
  return text;
}

}  // namespace

std::string strip_modifier_keywords(std::string_view text) { return std::string(strip_modifier_view(text)); }

void split_base_clause(std::string_view source, TSNode clause, std::vector<std::string>& list) {
  std::string_view text = node_text(clause, source);
  if (text.empty()) return;
  text = trim_white_space(text);
  while (!text.empty() && (text.front() == '(' || text.front() == ':' || text.front() == '<' || text.front() == '['))
    text.remove_prefix(1);
  text = trim_white_space(text);
  // Closers are cut from the end only while they outnumber openers. "(Base, Mixin)" has lost its
  // '(' above, so 0 opens against 1 close removes the ')'; in "A<B>" the counts are equal and the
  // '>' stays.
  std::size_t opens = 0;
  std::size_t closes = 0;
  for (const char c : text) {
    if (c == '(' || c == '<' || c == '[') ++opens;
    if (c == ')' || c == '>' || c == ']') ++closes;
  }
  while (!text.empty() && (text.back() == ')' || text.back() == '>' || text.back() == ']') && opens < closes) {
    text.remove_suffix(1);
    --closes;
    text = trim_white_space(text);
  }
  for (const std::string_view piece : cut_top_level_commas(strip_modifier_view(text))) {
    // Modifiers are stripped again for each piece, since in "public A, private B" the first pass
    // reaches only the one before A.
    const std::string_view name = strip_modifier_view(trim_white_space(piece));
    if (!is_base_type_name(name)) continue;
    if (std::find(list.begin(), list.end(), name) != list.end()) continue;
    list.emplace_back(name);
  }
}

std::vector<std::string> base_type_list(TSNode node, std::string_view source) {
  // The field ids of the last language this thread asked for: finding an id by name scans
  // the language's field names.
  thread_local const TSLanguage* ids_language = nullptr;
  thread_local std::array<TSFieldId, kBaseTypeFields.size()> ids{};
  const TSLanguage* language = ts_tree_language(node.tree);
  if (language != ids_language) {
    for (std::size_t i = 0; i < kBaseTypeFields.size(); ++i) {
      const std::string_view field = kBaseTypeFields[i];
      // A field name the language lacks gives id 0, for which the child lookup below returns a
      // null node.
      ids[i] = ts_language_field_id_for_name(language, field.data(), static_cast<std::uint32_t>(field.size()));
    }
    // Set after the whole array is filled, so the ids always belong to the remembered language.
    ids_language = language;
  }
  std::vector<std::string> list;
  for (const TSFieldId id : ids) {
    const TSNode child = ts_node_child_by_field_id(node, id);
    if (!ts_node_is_null(child)) split_base_clause(source, child, list);
  }
  // A clause already read through its field may turn up again here by kind; the duplicate test in
  // `split_base_clause` keeps its names single.
  for_each_named_child(node, [&](TSNode c) {
    if (in_list(kHeritageKinds, ts_node_type(c))) split_base_clause(source, c, list);
    return false;
  });
  return list;
}

std::vector<std::string_view> modifier_keywords(TSNode declaration, std::string_view source) {
  std::vector<std::string_view> words;
  const auto add_words = [&](TSNode part) {
    for (const std::string_view w : split_words(node_text(part, source))) words.push_back(w);
  };
  const auto is_excluded = [](TSNode part) {
    const std::string_view kind = ts_node_type(part);
    return in_list(kAttributeNodeKinds, kind) || in_list(kAttributeContainerKinds, kind) ||
           kind.find("comment") != std::string_view::npos;
  };
  // Visits anonymous children too, because grammars commonly make keywords anonymous tokens.
  // Repeated words are kept.
  for_each_child(declaration, [&](TSNode c) {
    if (kind_is(c, "modifiers")) {
      for_each_child(c, [&](TSNode part) {
        if (!is_excluded(part)) add_words(part);
        return false;
      });
    } else if (kind_is(c, "modifier")) {
      add_words(c);
    }
    return false;
  });
  return words;
}

}  // namespace qov
