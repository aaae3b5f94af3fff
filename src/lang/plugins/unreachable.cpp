/*
 * Finds statements that follow a jump in the same block by matching node kinds against
 * per-language tables. A configuration's lists are turned, once per grammar and thread, into flags
 * looked up by symbol number. Entering a node may open a block or a subtree that is not judged;
 * leaving a block may judge it and append one span. Both calls must come in strict nesting order,
 * because they push and pop shared stacks. Spans gather inner blocks first and are sorted when
 * taken.
 */
#include "lang/plugins/unreachable.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "lang/plugins/node_text.hpp"
#include "lang/tree_walk.hpp"

namespace qov {

namespace {

constexpr std::string_view kJsBlocks[] = {"statement_block"};
constexpr std::string_view kJsJumps[] = {"return_statement", "throw_statement", "break_statement",
                                         "continue_statement"};
constexpr std::string_view kJsSkips[] = {"comment", "empty_statement"};
constexpr std::string_view kJsDecls[] = {"function_declaration", "class_declaration", "variable_declaration"};

constexpr std::string_view kCBlocks[] = {"compound_statement"};
constexpr std::string_view kCJumps[] = {"return_statement", "break_statement", "continue_statement",
                                        "goto_statement", "throw_statement"};
// Skipped kinds drop out of the statement list, so they are neither searched for a jump nor
// counted after one. In return 0; out: f(); the labelled statement vanishes, the return comes last
// and no span results.
constexpr std::string_view kCSkips[] = {"comment", "labeled_statement", "case_statement"};
constexpr std::string_view kCDecls[] = {"declaration", "function_definition"};

constexpr std::string_view kGoBlocks[] = {"block"};
constexpr std::string_view kGoJumps[] = {"return_statement", "break_statement", "continue_statement",
                                         "goto_statement"};
constexpr std::string_view kGoSkips[] = {"comment", "labeled_statement"};
constexpr std::string_view kGoDecls[] = {"function_declaration", "type_declaration"};

constexpr std::string_view kJavaBlocks[] = {"block"};
constexpr std::string_view kJavaJumps[] = {"return_statement", "throw_statement", "break_statement",
                                           "continue_statement", "yield_statement"};
constexpr std::string_view kJavaSkips[] = {"line_comment", "block_comment", "labeled_statement"};
constexpr std::string_view kJavaDecls[] = {"local_variable_declaration"};

constexpr std::string_view kRustBlocks[] = {"block"};
// Jumps are expressions in this grammar, so jump_kind_of also looks for them inside an expression
// statement.
constexpr std::string_view kRustJumps[] = {"return_expression", "break_expression", "continue_expression"};
constexpr std::string_view kRustSkips[] = {"line_comment", "block_comment", "empty_statement", "attribute_item"};
constexpr std::string_view kRustDecls[] = {"function_item", "struct_item", "enum_item", "impl_item",
                                           "use_declaration"};

constexpr std::string_view kPythonBlocks[] = {"block"};
constexpr std::string_view kPythonJumps[] = {"return_statement", "raise_statement", "break_statement",
                                             "continue_statement"};
constexpr std::string_view kPythonSkips[] = {"comment"};

// Subtrees the pass never enters, whatever the language: the statements of a switch or
// match arm are judged by rules of their own (fall-through) that the pass does not model.
constexpr std::array<std::string_view, 7> kNeverEntered = {
    "switch_body",      "match_block",           "switch_block",               "case_statement",
    "when_expression",  "type_switch_statement", "expression_switch_statement"};

bool in_kinds(std::span<const std::string_view> kinds, std::string_view kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::string_view kind_of(TSNode node) { return ts_node_type(node); }

// Matches by substring, so return_statement and return_expression give the same reason. Jumps with
// none of these words, such as goto_statement and yield_statement, get after-jump.
std::string_view reason_for(std::string_view jump_kind) {
  const auto has = [&](std::string_view word) { return jump_kind.find(word) != std::string_view::npos; };
  if (has("return")) return "after-return";
  if (has("raise") || has("throw")) return "after-throw";
  if (has("break")) return "after-break";
  if (has("continue")) return "after-continue";
  return "after-jump";
}

// The jump kind of a statement: its own kind, or that of the first named child of an
// expression statement; empty when it is no jump.
std::string_view jump_kind_of(TSNode statement, const UnreachableConfig& config) {
  const std::string_view kind = kind_of(statement);
  if (in_kinds(config.jump_kinds, kind)) return kind;
  // The search goes no deeper than this child: a return inside an if leaves the if an ordinary
  // statement, since control may pass it by.
  if (kind == "expression_statement" && ts_node_named_child_count(statement) > 0) {
    const TSNode inner = ts_node_named_child(statement, 0);
    if (in_kinds(config.jump_kinds, kind_of(inner))) return kind_of(inner);
  }
  return {};
}

// Judges one block; appends its span when statements follow its first jump.
std::vector<TSNode> statements_of(TSNode node, const UnreachableConfig& config) {
  std::vector<TSNode> statements;
  for_each_named_child(node, [&](TSNode c) {
    if (!in_kinds(config.skip_kinds, kind_of(c))) statements.push_back(c);
    return false;
  });
  return statements;
}

// Yields at most one span, from the first to the last counted statement after the jump. Given a
// call, a return, a declaration and two more calls, the jump is index 1, index 2 is passed over
// and the span covers indexes 3 to 4.
void judge_block(TSNode block, const UnreachableConfig& config, std::vector<UnreachableSpan>& spans) {
  std::vector<TSNode> statements = statements_of(block, config);
  // Some grammars (Go's) wrap a block's statements in one "statement_list" node; the
  // statements of the block are those of the list.
  if (statements.size() == 1 && kind_of(statements[0]) == "statement_list") {
    statements = statements_of(statements[0], config);
  }
  // The size stands for no jump: with three statements, 3 + 1 >= 3 returns early, as does 2 + 1 >=
  // 3 when the jump is last. Adding on the left avoids the wrap that size() - 1 would give for an
  // empty block.
  std::size_t jump = statements.size();
  std::string_view jump_kind;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    jump_kind = jump_kind_of(statements[i], config);
    if (!jump_kind.empty()) {
      jump = i;
      break;
    }
  }
  if (jump + 1 >= statements.size()) return;  // no jump, or the jump comes last
  const TSNode* first = nullptr;
  const TSNode* last = nullptr;
  for (std::size_t i = jump + 1; i < statements.size(); ++i) {
    // This only keeps a declaration from starting or ending the span; one between two counted
    // statements is still covered.
    if (in_kinds(config.declaration_kinds, kind_of(statements[i]))) continue;
    if (first == nullptr) first = &statements[i];
    last = &statements[i];
  }
  if (first == nullptr) return;
  UnreachableSpan span;
  span.reason = std::string(reason_for(jump_kind));
  // Parser rows count from zero, reported lines from one.
  span.start_line = ts_node_start_point(*first).row + 1;
  span.end_line = ts_node_end_point(*last).row + 1;
  span.start_byte = ts_node_start_byte(*first);
  span.end_byte = ts_node_end_byte(*last);
  spans.push_back(std::move(span));
}

// The kinds of node the search tells apart.
enum : std::uint8_t { kBlockKind = 1, kPreprocessorKind = 2, kNeverEnteredKind = 4 };

}  // namespace

// What the search asks of a node's kind, by the grammar's symbol. The walk visits every
// node of every tree; a table read per node replaces comparing the kind's text with each
// listed kind. Made once per grammar and configuration on each thread.
class UnreachableKinds {
 public:
  UnreachableKinds(const TSLanguage* language, const UnreachableConfig& config) : language_(language), config_(&config) {
    const std::uint32_t symbols = ts_language_symbol_count(language);
    flags_.assign(symbols, 0);
    for (std::uint32_t s = 0; s < symbols; ++s) {
      const char* name = ts_language_symbol_name(language, static_cast<TSSymbol>(s));
      if (name == nullptr) continue;
      const std::string_view kind(name);
      // Flags are separate bits, since one kind may meet several tests.
      std::uint8_t f = 0;
      if (in_kinds(config.block_kinds, kind)) f |= kBlockKind;
      if (kind.starts_with("preproc")) f |= kPreprocessorKind;
      if (in_kinds(kNeverEntered, kind)) f |= kNeverEnteredKind;
      flags_[s] = f;
    }
  }
  // The configuration is matched by address, not content, so it must stay alive and unchanged as
  // long as the table does. An equal copy would get a table of its own.
  bool made_for(const TSLanguage* language, const UnreachableConfig& config) const {
    return language == language_ && &config == config_;
  }
  // The symbols past the grammar's own (the runtime's error nodes) are of no listed kind.
  std::uint8_t of(TSSymbol symbol) const { return symbol < flags_.size() ? flags_[symbol] : 0; }

 private:
  const TSLanguage* language_;
  const UnreachableConfig* config_;
  std::vector<std::uint8_t> flags_;
};

namespace {

const UnreachableKinds& kind_flags(const TSLanguage* language, const UnreachableConfig& config) {
  // Each table sits behind a unique_ptr so that references handed out earlier survive the vector's
  // growth. They last until the thread ends, so a walk must not outlive the thread that built it.
  thread_local std::vector<std::unique_ptr<UnreachableKinds>> made;
  for (const auto& flags : made) {
    if (flags->made_for(language, config)) return *flags;
  }
  return *made.emplace_back(std::make_unique<UnreachableKinds>(language, config));
}

}  // namespace

const UnreachableConfig kJavaScriptUnreachableConfig{kJsBlocks, kJsJumps, kJsSkips, kJsDecls};
const UnreachableConfig kCFamilyUnreachableConfig{kCBlocks, kCJumps, kCSkips, kCDecls};
const UnreachableConfig kGoUnreachableConfig{kGoBlocks, kGoJumps, kGoSkips, kGoDecls};
const UnreachableConfig kJavaUnreachableConfig{kJavaBlocks, kJavaJumps, kJavaSkips, kJavaDecls};
const UnreachableConfig kRustUnreachableConfig{kRustBlocks, kRustJumps, kRustSkips, kRustDecls};
// With no declaration kinds, a function definition after a Python jump counts as unreachable too.
const UnreachableConfig kPythonUnreachableConfig{kPythonBlocks, kPythonJumps, kPythonSkips, {}};

UnreachableWalk::UnreachableWalk(const TSTree* tree, const UnreachableConfig& config)
    : config_(config),
      kinds_(tree == nullptr ? nullptr : &kind_flags(ts_tree_language(tree), config)),
      root_(tree == nullptr ? nullptr : ts_tree_root_node(tree).id) {}

void UnreachableWalk::enter(TSNode node, TSSymbol symbol) {
  const std::uint8_t f = kinds_->of(symbol);
  // The root is exempt so that a tree whose root is of such a kind is still searched. A node opens
  // at most one of the two stacks, which lets leave return early.
  if (node.id != root_ && (f & kNeverEnteredKind) != 0) {
    never_entered_.open(node, true);
  } else if ((f & kBlockKind) != 0) {
    blocks_.open(node, Block{false, never_entered_.empty()});
  }
  if ((f & kPreprocessorKind) != 0) {
    // With three open blocks the loop visits 2, 1, 0; if block 0 is already marked, it marks 2 and
    // 1 and stops.
    for (std::size_t i = blocks_.size(); i-- > 0 && !blocks_.at(i).preprocessed;) blocks_.at(i).preprocessed = true;
  }
}

void UnreachableWalk::leave(TSNode node) {
  if (never_entered_.opened_by(node)) {
    never_entered_.close();
    return;
  }
  if (!blocks_.opened_by(node)) return;
  // Popped before the tests, so the stack stays in step even when the block is not judged.
  const Block block = blocks_.close();
  if (block.judged && !block.preprocessed && !ts_node_has_error(node) && ts_node_child_count(node) != 0) {
    judge_block(node, config_, spans_);
  }
}

std::vector<UnreachableSpan> UnreachableWalk::take_spans() {
  // An inner block is left first, so its span at bytes 20 to 40 arrives before an outer one at 10
  // to 80; sorting puts the outer first. On equal starts the shorter leads.
  std::stable_sort(spans_.begin(), spans_.end(), [](const UnreachableSpan& a, const UnreachableSpan& b) {
    if (a.start_byte != b.start_byte) return a.start_byte < b.start_byte;
    return a.end_byte < b.end_byte;
  });
  return std::move(spans_);
}

namespace {

// The search's own walk: every node but the leaves.
struct WholeTree {
  static constexpr bool kEntersLeaves = false;
  // Held by reference, so the spans collect in the caller's walk although this visitor is a
  // temporary.
  UnreachableWalk& walk;
  Descend enter(TSNode node, TSSymbol symbol) {
    walk.enter(node, symbol);
    return Descend::Children;
  }
  void leave(TSNode node) { walk.leave(node); }
};

}  // namespace

std::vector<UnreachableSpan> unreachable_after_jump(const TSTree* tree, const UnreachableConfig& config) {
  // Must precede building the walk: a null tree leaves kinds_ null, and enter reads through it.
  if (tree == nullptr) return {};
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) return {};
  UnreachableWalk walk(tree, config);
  walk_tree(root, WholeTree{walk});
  return walk.take_spans();
}

}  // namespace qov
