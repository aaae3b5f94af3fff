#include "lang/plugins/registrar.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "core/byte_scan.hpp"
#include "core/unicode.hpp"
#include "lang/plugins/char_classes.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/registrar_index.hpp"

namespace qov {

namespace {

constexpr std::size_t kMaxNameArgumentLen = 200;
constexpr std::uint8_t kMaxNestedCallDepth = 3;
constexpr std::uint32_t kMaxClassMethodDepth = 4;

template <std::size_t N>
bool in_list(const std::array<std::string_view, N>& list, std::string_view kind) {
  return std::find(list.begin(), list.end(), kind) != list.end();
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_enclosing_call_kind(std::string_view kind) { return contains(kind, "call") || kind == "method_invocation"; }

bool is_function_boundary_kind(std::string_view kind) {
  return in_list(kInlineFunctionKinds, kind) || contains(kind, "function_definition") ||
         contains(kind, "function_declaration") || kind == "function_item" || kind == "method_declaration";
}

// What the walks here ask of a node's kind, as bits.
enum KindBit : std::uint16_t {
  kContainerBit = 1U << 0,
  kCallBit = 1U << 1,
  kNameBit = 1U << 2,
  kStringLiteralBit = 1U << 3,
  kStringWrapperBit = 1U << 4,
  kArgumentListBit = 1U << 5,
  kInlineFunctionBit = 1U << 6,
  kClassReferenceBit = 1U << 7,
  kConditionalBit = 1U << 8,
  kEnclosingCallBit = 1U << 9,
  kFunctionBoundaryBit = 1U << 10,
};

std::uint16_t kind_bits_of_name(std::string_view kind) {
  std::uint16_t bits = 0;
  if (in_list(kRegistrarContainerKinds, kind)) bits |= kContainerBit;
  if (in_list(kRegistrarCallKinds, kind)) bits |= kCallBit;
  if (in_list(kRegistrarNameKinds, kind)) bits |= kNameBit;
  if (in_list(kStringLiteralKinds, kind)) bits |= kStringLiteralBit;
  if (in_list(kStringWrapperKinds, kind)) bits |= kStringWrapperBit;
  if (in_list(kArgumentListKinds, kind)) bits |= kArgumentListBit;
  if (in_list(kInlineFunctionKinds, kind)) bits |= kInlineFunctionBit;
  if (in_list(kClassReferenceKinds, kind)) bits |= kClassReferenceBit;
  if (kind == "conditional_expression") bits |= kConditionalBit;
  if (is_enclosing_call_kind(kind)) bits |= kEnclosingCallBit;
  if (is_function_boundary_kind(kind)) bits |= kFunctionBoundaryBit;
  return bits;
}

// The kind lists above answered by symbol, and the field ids asked for by name, for one
// language: the walks ask for every node they meet, and comparing names costs a string
// search each time. A node's kind name is the name of its public symbol, so a table over
// the symbols by name gives the same answers as comparing the node's kind text.
class KindTable {
 public:
  explicit KindTable(const TSLanguage* language) {
    const std::uint32_t count = ts_language_symbol_count(language);
    bits_.resize(count);
    for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
      const char* name = ts_language_symbol_name(language, static_cast<TSSymbol>(symbol));
      bits_[symbol] = name == nullptr ? 0 : kind_bits_of_name(name);
    }
    const auto field = [&](std::string_view name) {
      return ts_language_field_id_for_name(language, name.data(), static_cast<std::uint32_t>(name.size()));
    };
    for (std::size_t i = 0; i < kArgumentListFields.size(); ++i) argument_list_fields[i] = field(kArgumentListFields[i]);
    function_field = field("function");
    method_field = field("method");
    name_field = field("name");
    block_field = field("block");
  }

  std::uint16_t bits(TSNode node) const {
    const TSSymbol symbol = ts_node_symbol(node);
    // Symbols past the table (the error symbol) are asked by name.
    return symbol < bits_.size() ? bits_[symbol] : kind_bits_of_name(ts_node_type(node));
  }

  std::array<TSFieldId, kArgumentListFields.size()> argument_list_fields{};
  TSFieldId function_field = 0;
  TSFieldId method_field = 0;
  TSFieldId name_field = 0;
  TSFieldId block_field = 0;

 private:
  std::vector<std::uint16_t> bits_;
};

// The table of the node's language: built once per language and process, then kept; each
// thread remembers the last language it asked for, so a lock is taken only when a thread
// moves to another language.
const KindTable& kind_table(TSNode node) {
  thread_local const TSLanguage* last_language = nullptr;
  thread_local const KindTable* last_table = nullptr;
  const TSLanguage* language = ts_tree_language(node.tree);
  if (language == last_language) return *last_table;
  static std::mutex mutex;
  static std::map<const TSLanguage*, std::unique_ptr<const KindTable>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<const KindTable>& slot = tables[language];
  if (!slot) slot = std::make_unique<const KindTable>(language);
  last_language = language;
  last_table = slot.get();
  return *last_table;
}

bool has_bit(TSNode node, std::uint16_t bit) { return (kind_table(node).bits(node) & bit) != 0; }

// The named children of `node` into `out` (emptied first; its storage is kept).
void collect_named_children(TSNode node, std::vector<TSNode>& out) {
  out.clear();
  for_each_named_child(node, [&](TSNode c) {
    out.push_back(c);
    return false;
  });
}

bool is_quote_char(char c) { return c == '"' || c == '\'' || c == '`'; }

// The ancestors of `node`, nearest first, root last. Found by one descent from the root:
// asking each node for its parent would search down from the root every time.
std::vector<TSNode> ancestors_of(TSNode node) {
  std::vector<TSNode> chain;
  TSNode current = ts_tree_root_node(node.tree);
  while (!ts_node_is_null(current) && !ts_node_eq(current, node)) {
    chain.push_back(current);
    current = ts_node_child_with_descendant(current, node);
  }
  if (ts_node_is_null(current)) {
    // The descent lost its way (it cannot for a node of this tree); ask parent by parent.
    chain.clear();
    for (TSNode p = ts_node_parent(node); !ts_node_is_null(p); p = ts_node_parent(p)) chain.push_back(p);
    return chain;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// A name-kind argument's text is a plain name: no white space and none of "()+={|}".
bool is_plain_name_text(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::int32_t cp = decode_utf8(text, pos);
    if (is_white_space(cp)) return false;
    switch (cp) {
      case '(': case ')': case '+': case '=': case '{': case '|': case '}':
        return false;
      default:
        break;
    }
  }
  return true;
}

// One pending step of the argument walk.
struct WalkStep {
  enum class Op : std::uint8_t {
    Walk,            // apply the walk rules to `node`
    ContainerChild,  // a named child of a container: a string literal, else walked
    FinishNested,    // after the arguments of nested call `node`: name it when they gave nothing
  };
  Op op;
  TSNode node;
  std::uint8_t depth;
  std::size_t mark = 0;           // FinishNested: output size before the arguments
  std::string_view callee_text{};  // FinishNested: the nested call's trimmed callee text
};

}  // namespace

CallSite make_reference(std::string_view marker, std::string callee, std::string_view consumer,
                        std::string_view context_string, std::uint32_t line, std::uint32_t byte) {
  CallSite site;
  site.callee = std::move(callee);
  site.receiver = std::string(marker);
  site.consumer = std::string(consumer);
  site.string_hint = std::string(context_string);
  site.line = line;
  site.byte = byte;
  return site;
}


std::string_view callee_last_segment(std::string_view text) {
  text = trim_white_space(text);
  std::size_t start = 0;
  bool found = false;
  const std::size_t colons = text.rfind("::");
  if (colons != std::string_view::npos) {
    start = colons + 2;
    found = true;
  }
  const std::size_t single = last_byte_of(text, "./\\>");
  if (single != std::string_view::npos) {
    start = std::max(start, single + 1);
    found = true;
  }
  if (!found || start >= text.size()) return text;
  return text.substr(start);
}

std::optional<std::string_view> receiver_last_segment(std::string_view text) {
  const std::size_t last = last_byte_of(text, ".:>");
  if (last == std::string_view::npos) return std::nullopt;
  std::size_t begin = last;
  while (begin > 0) {
    const char c = text[begin - 1];
    if (c != '-' && c != '.' && c != ':' && c != '>') break;
    --begin;
  }
  if (begin == 0) return std::nullopt;
  const std::string_view segment = callee_last_segment(text.substr(0, begin));
  if (segment.empty()) return std::nullopt;
  return segment;
}

bool is_identifier_start(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  const std::int32_t cp = decode_utf8(text, pos);
  if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_') return true;
  return cp >= 0xAA && is_alphabetic(cp);
}

bool is_inline_function_kind(TSNode node) { return has_bit(node, kInlineFunctionBit); }

namespace {

// `strip_quote_chars` as a view into `text`.
std::string_view strip_quote_view(std::string_view text) {
  text = trim_white_space(text);
  const std::size_t quote = first_byte_of(text, "\"'`");
  if (quote != std::string_view::npos && quote > 0) {
    const bool prefix_only = std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(quote), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' || c == '#';
    });
    if (prefix_only) text.remove_prefix(quote);
  }
  if (text.size() >= 2 && is_quote_char(text.front()) && text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

}  // namespace

std::string strip_quote_chars(std::string_view text) { return std::string(strip_quote_view(text)); }

bool names_string_literal(TSNode node, std::string_view source) {
  // The same search as `string_literal_text`, without copying the text found.
  const KindTable& table = kind_table(node);
  const std::uint16_t own_bits = table.bits(node);
  if ((own_bits & kStringLiteralBit) != 0) return !strip_quote_view(node_text(node, source)).empty();
  if ((own_bits & kStringWrapperBit) == 0) return false;
  return string_literal_text(node, source).has_value();
}

std::optional<std::string> string_literal_text(TSNode node, std::string_view source) {
  // Depth-first through wrapper nodes, first named child first: the first literal found
  // with a non-empty text wins. An explicit stack keeps nested wrappers off the call stack.
  // Most nodes asked are neither a literal nor a wrapper: answer those without a stack.
  const KindTable& table = kind_table(node);
  const std::uint16_t own_bits = table.bits(node);
  if ((own_bits & kStringLiteralBit) != 0) {
    std::string text = strip_quote_chars(node_text(node, source));
    if (text.empty()) return std::nullopt;
    return text;
  }
  if ((own_bits & kStringWrapperBit) == 0) return std::nullopt;
  std::vector<TSNode> stack{node};
  std::vector<TSNode> children;
  while (!stack.empty()) {
    const TSNode n = stack.back();
    stack.pop_back();
    const std::uint16_t bits = table.bits(n);
    if ((bits & kStringLiteralBit) != 0) {
      std::string text = strip_quote_chars(node_text(n, source));
      if (!text.empty()) return text;
    } else if ((bits & kStringWrapperBit) != 0) {
      collect_named_children(n, children);
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }
  return std::nullopt;
}

std::optional<TSNode> find_argument_list(TSNode call) {
  const KindTable& table = kind_table(call);
  for (const TSFieldId field : table.argument_list_fields) {
    const TSNode child = ts_node_child_by_field_id(call, field);
    if (!ts_node_is_null(child)) return child;
  }
  std::optional<TSNode> found;
  for_each_named_child(call, [&](TSNode c) {
    if ((table.bits(c) & kArgumentListBit) == 0) return false;
    found = c;
    return true;
  });
  return found;
}

std::optional<TSNode> block_inline_function(TSNode call) {
  const TSNode block = ts_node_child_by_field_id(call, kind_table(call).block_field);
  if (ts_node_is_null(block) || !is_inline_function_kind(block)) return std::nullopt;
  return block;
}

std::optional<std::string> first_string_argument(TSNode call, std::string_view source) {
  const std::optional<TSNode> args = find_argument_list(call);
  if (!args) return std::nullopt;
  std::optional<std::string> found;
  for_each_named_child(*args, [&](TSNode a) {
    found = string_literal_text(a, source);
    return found.has_value();
  });
  return found;
}

std::string enclosing_string_argument(TSNode node, std::string_view source) {
  std::vector<TSNode> chain = ancestors_of(node);
  std::reverse(chain.begin(), chain.end());
  return enclosing_string_argument(node, chain, source);
}

std::string enclosing_string_argument(TSNode node, std::span<const TSNode> ancestors, std::string_view source) {
  if (auto own = first_string_argument(node, source)) return std::move(*own);
  int calls_tried = 0;
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    const std::uint16_t bits = kind_table(*it).bits(*it);
    if ((bits & kEnclosingCallBit) != 0) {
      if (auto text = first_string_argument(*it, source)) return std::move(*text);
      if (++calls_tried == 2) return {};
    } else if ((bits & kFunctionBoundaryBit) != 0) {
      return {};
    }
  }
  return {};
}

// Whether the node's language has a class reference kind at all; without one no container
// can name a class and method pair. One language is remembered per thread: a walk asks for
// every container, and the symbol search scans the whole symbol table.
bool language_has_class_references(TSNode node) {
  thread_local const TSLanguage* cached_language = nullptr;
  thread_local bool cached_answer = false;
  const TSLanguage* language = ts_tree_language(node.tree);
  if (language != cached_language) {
    cached_answer = false;
    for (const std::string_view kind : kClassReferenceKinds) {
      for (const bool named : {true, false}) {
        if (ts_language_symbol_for_name(language, kind.data(), static_cast<std::uint32_t>(kind.size()), named) != 0) {
          cached_answer = true;
        }
      }
    }
    cached_language = language;
  }
  return cached_answer;
}

void class_method_pair(TSNode node, std::string_view source, std::uint32_t depth, std::optional<std::string>& class_slot,
                       std::optional<std::string>& method_slot) {
  // Recursion bounded by the fixed depth limit.
  if (depth > kMaxClassMethodDepth) return;
  if (has_bit(node, kClassReferenceBit)) {
    constexpr std::string_view kSuffix = "::class";
    const std::string_view text = trim_white_space(node_text(node, source));
    if (text.ends_with(kSuffix)) {
      class_slot = std::string(callee_last_segment(text.substr(0, text.size() - kSuffix.size())));
      return;
    }
  }
  if (auto literal = string_literal_text(node, source)) {
    if (!method_slot) method_slot = std::move(literal);
    return;
  }
  for_each_named_child(node, [&](TSNode c) {
    class_method_pair(c, source, depth + 1, class_slot, method_slot);
    return false;
  });
}

ArgumentRole argument_role(TSNode node) {
  const std::uint16_t bits = kind_table(node).bits(node);
  if ((bits & kContainerBit) != 0) return ArgumentRole::Container;
  if ((bits & kConditionalBit) != 0) return ArgumentRole::Conditional;
  if ((bits & kCallBit) != 0) return ArgumentRole::Call;
  if ((bits & kNameBit) != 0) return ArgumentRole::Name;
  return ArgumentRole::None;
}

ArgumentRole container_child_role(TSNode node, std::string_view source) {
  const std::uint16_t bits = kind_table(node).bits(node);
  if ((bits & (kStringLiteralBit | kStringWrapperBit)) != 0 && names_string_literal(node, source)) {
    return ArgumentRole::None;
  }
  if ((bits & kContainerBit) != 0) return ArgumentRole::Container;
  if ((bits & kConditionalBit) != 0) return ArgumentRole::Conditional;
  if ((bits & kCallBit) != 0) return ArgumentRole::Call;
  if ((bits & kNameBit) != 0) return ArgumentRole::Name;
  return ArgumentRole::None;
}

bool language_pairs_class_and_method(TSNode node) { return language_has_class_references(node); }

std::string_view value_reference_name(TSNode node, std::string_view source) {
  // Most names are ASCII word characters: such a text is its own trimmed plain last
  // segment, and a name exactly when it does not start with a digit.
  const std::string_view bytes = node_bytes(node, source);
  if (!bytes.empty() && bytes.size() <= kMaxNameArgumentLen && std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      })) {
    return bytes.front() >= '0' && bytes.front() <= '9' ? std::string_view{} : bytes;
  }
  const std::string_view text = trim_white_space(node_text(node, source));
  if (text.empty() || text.size() > kMaxNameArgumentLen) return {};
  if (!is_plain_name_text(text)) {
    // Python's type(self)._serve, Factory()._hook: the attribute of whatever a call returns.
    const TSNode object = ts_node_child_by_field_name(node, "object", 6);
    if (std::string_view(ts_node_type(node)) != "attribute" || ts_node_is_null(object) ||
        std::string_view(ts_node_type(object)) != "call") {
      return {};
    }
    const TSNode attribute = ts_node_child_by_field_name(node, "attribute", 9);
    const std::string_view name = ts_node_is_null(attribute) ? std::string_view{} : node_bytes(attribute, source);
    return !name.empty() && is_identifier_start(name) ? name : std::string_view{};
  }
  std::string_view name = callee_last_segment(text);
  while (!name.empty() && (name.front() == '$' || name.front() == '&' || name.front() == ':')) name.remove_prefix(1);
  if (name.empty() || !is_identifier_start(name)) return {};
  return name;
}

void append_name_reference(TSNode node, std::string_view source, std::string_view callee,
                           std::string_view context_string, std::uint32_t line, std::vector<CallSite>& out) {
  const std::string_view name = value_reference_name(node, source);
  if (!name.empty()) {
    out.push_back(
        make_reference(kValueRefMarker, std::string(name), callee, context_string, line, ts_node_start_byte(node)));
  }
}

namespace {

// The argument walk behind `walk_registrar_argument` and `walk_value_references`; with
// `values_only` no string reference is made (the walk takes the same course).
void walk_argument(const ExtractContext& ctx, TSNode node, std::string_view source, std::string_view callee,
                   std::string_view context_string, std::uint32_t line, std::vector<CallSite>& out,
                   std::uint8_t depth, bool values_only) {
  const auto string_ref = [&](TSNode at, auto&& text) {
    if (!values_only) {
      out.push_back(make_reference(kStringRefMarker, text(), callee, context_string, line,
                                   ts_node_start_byte(at)));
    }
  };
  const auto value_ref = [&](std::string_view name, std::uint32_t byte) {
    out.push_back(make_reference(kValueRefMarker, std::string(name), callee, context_string, line, byte));
  };

  const auto name_ref = [&](TSNode n) { append_name_reference(n, source, callee, context_string, line, out); };

  const KindTable& table = kind_table(node);
  // Most arguments are a plain name or a leaf that yields nothing: no steps to keep for those.
  const std::uint16_t top_bits = table.bits(node);
  if ((top_bits & (kContainerBit | kConditionalBit | kCallBit)) == 0) {
    if ((top_bits & kNameBit) != 0) name_ref(node);
    return;
  }

  // Steps are taken from the back; children are pushed in reverse so they run in order.
  std::vector<WalkStep> steps{{WalkStep::Op::Walk, node, depth}};
  std::vector<TSNode> children;
  const auto push_children = [&](WalkStep::Op op, const std::vector<TSNode>& nodes, std::uint8_t d,
                                 std::size_t skip_index) {
    for (std::size_t i = nodes.size(); i-- > 0;) {
      if (i != skip_index) steps.push_back({op, nodes[i], d});
    }
  };
  constexpr std::size_t kNoSkip = static_cast<std::size_t>(-1);

  while (!steps.empty()) {
    const WalkStep step = steps.back();
    steps.pop_back();
    const TSNode n = step.node;

    if (step.op == WalkStep::Op::FinishNested) {
      if (out.size() == step.mark) {
        value_ref(callee_last_segment(step.callee_text), ts_node_start_byte(n));
        if (auto receiver = receiver_last_segment(step.callee_text)) value_ref(*receiver, ts_node_start_byte(n));
      }
      continue;
    }
    const std::uint16_t bits = table.bits(n);
    if (step.op == WalkStep::Op::ContainerChild && (bits & (kStringLiteralBit | kStringWrapperBit)) != 0) {
      if (auto literal = string_literal_text(n, source)) {
        string_ref(n, [&] { return std::move(*literal); });
        continue;
      }
    }

    if ((bits & kContainerBit) != 0) {
      if (language_has_class_references(n)) {
        std::optional<std::string> cls;
        std::optional<std::string> method;
        class_method_pair(n, source, 0, cls, method);
        if (cls && method) {
          string_ref(n, [&] { return *cls + "::" + *method; });
          continue;
        }
      }
      collect_named_children(n, children);
      push_children(WalkStep::Op::ContainerChild, children, step.depth, kNoSkip);
    } else if ((bits & kConditionalBit) != 0) {
      collect_named_children(n, children);
      push_children(WalkStep::Op::ContainerChild, children, step.depth, 1);
    } else if ((bits & kCallBit) != 0) {
      if (context_string.empty() || step.depth == kMaxNestedCallDepth) continue;
      TSNode nested = ts_node_child_by_field_id(n, table.function_field);
      if (ts_node_is_null(nested)) nested = ts_node_child_by_field_id(n, table.method_field);
      if (ts_node_is_null(nested)) nested = ts_node_child_by_field_id(n, table.name_field);
      if (ts_node_is_null(nested) && ts_node_named_child_count(n) > 0) nested = ts_node_named_child(n, 0);
      if (ts_node_is_null(nested)) continue;
      const std::string_view text = trim_white_space(node_text(nested, source));
      if (text.empty()) continue;
      // A nested registrar call is captured by the visitor itself when it reaches it.
      if (name_set_contains(ctx, callee_last_segment(text))) continue;
      steps.push_back({WalkStep::Op::FinishNested, n, step.depth, out.size(), text});
      if (const auto args = find_argument_list(n)) {
        collect_named_children(*args, children);
        push_children(WalkStep::Op::Walk, children, static_cast<std::uint8_t>(step.depth + 1), kNoSkip);
      }
    } else if ((bits & kNameBit) != 0) {
      name_ref(n);
    }
  }
}

}  // namespace

void walk_registrar_argument(const ExtractContext& ctx, TSNode node, std::string_view source, std::string_view callee,
                             std::string_view context_string, std::uint32_t line, std::vector<CallSite>& out,
                             std::uint8_t depth) {
  walk_argument(ctx, node, source, callee, context_string, line, out, depth, false);
}

void walk_value_references(const ExtractContext& ctx, TSNode node, std::string_view source, std::string_view callee,
                           std::uint32_t line, std::vector<CallSite>& out) {
  walk_argument(ctx, node, source, callee, "", line, out, 0, true);
}

std::vector<CallSite> capture_registrar_call(const ExtractContext& ctx, TSNode call, std::string_view source,
                                             std::string_view callee) {
  std::vector<CallSite> out;
  if (!name_set_contains(ctx, callee_last_segment(callee))) return out;
  const std::optional<TSNode> args = find_argument_list(call);
  if (!args) return out;
  const std::string context_string = enclosing_string_argument(call, source);
  std::vector<TSNode> arguments;
  collect_named_children(*args, arguments);
  const bool single = arguments.size() <= 1;
  bool skipped = false;
  for (const TSNode a : arguments) {
    const std::uint32_t line = ts_node_start_point(a).row + 1;
    if (auto literal = string_literal_text(a, source)) {
      // The route itself names no handler: pass over it once.
      if (!skipped && !single && *literal == context_string) {
        skipped = true;
        continue;
      }
      out.push_back(make_reference(kStringRefMarker, std::move(*literal), callee, context_string, line,
                                   ts_node_start_byte(a)));
    } else {
      walk_registrar_argument(ctx, a, source, callee, context_string, line, out, 0);
    }
  }
  return out;
}

std::optional<std::string> inline_handler_route(TSNode call, std::string_view source) {
  const std::optional<TSNode> args = find_argument_list(call);
  if (!args) return std::nullopt;
  const std::vector<TSNode> arguments = named_children_of(*args);
  if (arguments.empty() || arguments.size() > 4) return std::nullopt;
  std::string route;
  std::size_t first_candidate = 0;
  if (auto literal = string_literal_text(arguments.front(), source)) {
    route = std::move(*literal);
    first_candidate = 1;
  }
  for (std::size_t i = first_candidate; i < arguments.size(); ++i) {
    const TSNode candidate = arguments[i];
    if (is_inline_function_kind(candidate)) return route;
    if (kind_is(candidate, "object")) {
      bool inline_member = false;
      for_each_named_child(candidate, [&](TSNode member) {
        for_each_named_child(member, [&](TSNode g) {
          inline_member = is_inline_function_kind(g);
          return inline_member;
        });
        return inline_member;
      });
      if (inline_member) return route;
    }
  }
  if (block_inline_function(call)) return route;
  return std::nullopt;
}

std::vector<TSNode> inline_handler_arguments(TSNode call) {
  std::vector<TSNode> handlers;
  if (const auto args = find_argument_list(call)) {
    for_each_named_child(*args, [&](TSNode a) {
      if (is_inline_function_kind(a)) {
        handlers.push_back(a);
      } else if (kind_is(a, "object")) {
        for_each_named_child(a, [&](TSNode member) {
          for_each_named_child(member, [&](TSNode g) {
            if (is_inline_function_kind(g)) handlers.push_back(g);
            return false;
          });
          return false;
        });
      }
      return false;
    });
  }
  if (const auto block = block_inline_function(call)) handlers.push_back(*block);
  return handlers;
}

}  // namespace qov
