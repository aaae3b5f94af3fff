// Small real parse trees for the tests of the shared extraction helpers: a snippet parsed
// with a linked grammar, and node searches over it.
#pragma once

#include <gtest/gtest.h>

#include <tree_sitter/api.h>

#include "lang/plugins/node_text.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lang/grammars.hpp"

namespace qov::testing {

// Owns one parse tree and the source it was parsed from.
class Parsed {
 public:
  Parsed(std::string_view grammar, std::string source) : source_(std::move(source)) {
    TSParser* parser = ts_parser_new();
    const TSLanguage* language = grammar_language(grammar);
    if (language == nullptr || !ts_parser_set_language(parser, language)) {
      ADD_FAILURE() << "grammar not linked: " << grammar;
    } else {
      tree_ = ts_parser_parse_string(parser, nullptr, source_.data(), static_cast<std::uint32_t>(source_.size()));
    }
    ts_parser_delete(parser);
  }
  ~Parsed() {
    if (tree_ != nullptr) ts_tree_delete(tree_);
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  const TSTree* tree() const { return tree_; }
  std::string_view source() const { return source_; }
  TSNode root() const { return ts_tree_root_node(tree_); }

  // Every node in pre-order (iterative).
  std::vector<TSNode> all_nodes() const {
    std::vector<TSNode> out;
    for_each_descendant(root(), [&](TSNode node) {
      out.push_back(node);
      return false;
    });
    return out;
  }

  // The nodes of a kind, in pre-order.
  std::vector<TSNode> all(std::string_view kind) const {
    std::vector<TSNode> out;
    for (const TSNode n : all_nodes()) {
      if (std::string_view(ts_node_type(n)) == kind) out.push_back(n);
    }
    return out;
  }

  // The `index`-th node of a kind in pre-order; a test failure when there is none.
  TSNode find(std::string_view kind, std::size_t index = 0) const {
    const std::vector<TSNode> nodes = all(kind);
    if (index >= nodes.size()) {
      ADD_FAILURE() << "no node of kind " << kind << " #" << index << " in:\n" << sexp();
      return root();
    }
    return nodes[index];
  }

  // The first node whose text is exactly `text`, innermost last (pre-order).
  TSNode find_text(std::string_view text) const {
    for (const TSNode n : all_nodes()) {
      if (source_.substr(ts_node_start_byte(n), ts_node_end_byte(n) - ts_node_start_byte(n)) == text) return n;
    }
    ADD_FAILURE() << "no node with text " << text;
    return root();
  }

  std::string text_of(TSNode n) const {
    return source_.substr(ts_node_start_byte(n), ts_node_end_byte(n) - ts_node_start_byte(n));
  }

  std::string sexp() const {
    char* s = ts_node_string(root());
    std::string out(s);
    free(s);
    return out;
  }

 private:
  std::string source_;
  TSTree* tree_ = nullptr;
};

}  // namespace qov::testing
