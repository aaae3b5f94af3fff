// Attributes and base types of definitions, read through node kinds, field names and plain
// text rules, so that one implementation serves every grammar.
//
// Attribute and base-type lists are ordered lists of owned strings without duplicates
// (exact byte equality), in the order the entries were found. Every function is pure apart
// from appending to the list it is given; none reports an error; all are safe to call from
// any thread.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace qov {

inline constexpr std::array<std::string_view, 5> kAttributeNodeKinds = {
    "attribute", "decorator", "annotation", "attribute_item", "marker_annotation"};

inline constexpr std::array<std::string_view, 4> kAttributeContainerKinds = {"attribute_list", "attributes",
                                                                            "decorators", "modifiers"};

inline constexpr std::array<std::string_view, 5> kBaseTypeFields = {"superclass", "interfaces", "bases",
                                                                    "superclasses", "type"};

inline constexpr std::array<std::string_view, 16> kHeritageKinds = {
    "type_list",         "base_list",          "superclass",          "interfaces",
    "base_clause",       "argument_list",      "class_heritage",      "extends_clause",
    "super_interfaces",  "implements_clause",  "base_class_clause",   "extends_interfaces",
    "extends_type_clause", "delegation_specifier", "delegation_specifiers", "class_interface_clause"};

// Removed from the front of a base clause, tested in this order.
inline constexpr std::array<std::string_view, 6> kModifierPrefixes = {"extends", "implements", "public",
                                                                      "private", "protected", "virtual"};

inline constexpr std::array<std::string_view, 7> kNeverBaseTypes = {"class",  "where",   "object",    "Object",
                                                                    "struct", "extends", "implements"};

inline constexpr std::size_t kMaxAttributeLen = 512;
inline constexpr std::size_t kMaxBaseTypeLen = 128;

// The attribute, decorator and annotation texts of a definition: those among its named
// children (directly, or inside an attribute container), then, with `include_preceding`,
// those of the attribute-like named siblings right before it, farthest first. Keywords in
// a "modifiers" node are not attributes.
//
// The runtime finds a node's parent and siblings by searching down from the root, at a
// cost that grows with the node's place among its siblings: a walk that asks this for
// every declaration of a long file passes an `OpenNodes` instead, which knows the parent.
std::vector<std::string> collect_attributes(TSNode node, std::string_view source, bool include_preceding);

// The nodes a tree walk has entered and not yet left, outermost first, each with its named
// children listed on the first question about them. A visitor calls `enter` and `leave`
// for every node the walk enters and leaves.
class OpenNodes {
 public:
  OpenNodes();
  ~OpenNodes();
  OpenNodes(const OpenNodes&) = delete;
  OpenNodes& operator=(const OpenNodes&) = delete;

  void enter(TSNode node);
  void leave();

  // The named siblings before `node`, in source order, when `node` is the innermost open
  // node or one of its named children; null when it is neither (its siblings are then
  // not known here).
  const std::vector<TSNode>* named_siblings_before(TSNode node, std::size_t& count);

  // How many children have been listed so far, for all parents together.
  std::size_t children_listed() const { return listed_; }

 private:
  struct ChildList;
  struct Entry {
    TSNode node;
    std::unique_ptr<ChildList> children;  // listed on the first question
  };
  std::vector<Entry> open_;
  std::size_t listed_ = 0;
};

// `collect_attributes` with the preceding siblings found through the walk's open nodes
// (the runtime's search serves a node that is neither open nor a child of the innermost
// open node).
std::vector<std::string> collect_attributes(TSNode node, std::string_view source, OpenNodes& open);

// Appends the trimmed text of `node` when it is valid UTF-8, 1 to 512 bytes long and not yet
// in the list.
void push_attribute_text(std::vector<std::string>& list, TSNode node, std::string_view source);

// The base-type names of a class-like node: from its base-type fields, then from its named
// children of a heritage kind.
std::vector<std::string> base_type_list(TSNode node, std::string_view source);

// Appends the base-type names found in one clause node.
void split_base_clause(std::string_view source, TSNode clause, std::vector<std::string>& list);

// `text` trimmed, then stripped of the modifier prefixes (and the white space after each)
// for as long as one matches; the match is on bytes, without a word boundary.
std::string strip_modifier_keywords(std::string_view text);

// The modifier keywords of a declaration, read from its "modifiers" child (or, in grammars
// that list them one by one, its "modifier" children), annotations and attribute lists
// excluded: the words of every other part, in source order. Views into `source`. Empty
// when the declaration has no modifiers.
std::vector<std::string_view> modifier_keywords(TSNode declaration, std::string_view source);

}  // namespace qov
