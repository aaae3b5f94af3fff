// The Protocol Buffers plugin's extract operation: interface-descriptor facts. Top-level
// messages, enums and services are callables qualified by the file's package; the rpcs of a
// service are methods qualified by their service; every message or enum type named inside
// those declarations (field types, rpc requests and responses) is a call site of the type's
// last name segment. Imports and options record nothing.
//
// The descriptor linker links an rpc to the implementations in other languages through its
// name and its service (the last qualifier segment), so both are part of its contract.
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/unicode.hpp"
#include "lang/grammar_table.hpp"
#include "lang/plugins/extractors.hpp"
#include "lang/plugins/node_text.hpp"
#include "lang/plugins/span_facts.hpp"
#include "lang/tree_walk.hpp"

extern "C" const TSLanguage* tree_sitter_proto(void);

namespace qov {
namespace {

// Several of these names are also keywords of the grammar; the table resolves a name to
// the named and the anonymous symbol alike, as a node's kind text would compare.
enum class ProtoKind : std::uint8_t {
  Other,
  Package,
  FullIdent,
  Message,
  Enum,
  Service,
  Rpc,
  MessageName,
  EnumName,
  ServiceName,
  RpcName,
  MessageOrEnumType,
};

enum class ProtoField : std::uint8_t {};

constexpr GrammarName<ProtoKind> kProtoKinds[] = {
    {ProtoKind::Package, "package"},
    {ProtoKind::FullIdent, "full_ident"},
    {ProtoKind::Message, "message"},
    {ProtoKind::Enum, "enum"},
    {ProtoKind::Service, "service"},
    {ProtoKind::Rpc, "rpc"},
    {ProtoKind::MessageName, "message_name"},
    {ProtoKind::EnumName, "enum_name"},
    {ProtoKind::ServiceName, "service_name"},
    {ProtoKind::RpcName, "rpc_name"},
    {ProtoKind::MessageOrEnumType, "message_or_enum_type"},
};
static_assert(names_in_order<ProtoKind>(kProtoKinds, 1));

using ProtoGrammar = GrammarTable<ProtoKind, ProtoField>;

const ProtoGrammar& proto_grammar() {
  static const ProtoGrammar grammar(tree_sitter_proto(), kProtoKinds, {});
  return grammar;
}

struct ProtoVisitor {
  const ProtoGrammar& g;
  std::string package;  // fixed before the walk; empty without a package statement
  std::string_view source;
  FileExtraction* out;

  Descend enter(TSNode node);
};

// The trimmed text of the node's first direct child of `kind`; empty when there is none.
std::string_view proto_child_text(const ProtoVisitor& v, TSNode node, ProtoKind kind) {
  const TSNode child = first_child_of_kind(v.g, node, kind);
  return ts_node_is_null(child) ? std::string_view{} : trim_white_space(node_text(child, v.source));
}

std::string proto_qualified(const ProtoVisitor& v, std::string_view name) {
  if (v.package.empty()) return std::string(name);
  std::string out = v.package;
  out += '.';
  out += name;
  return out;
}

// Every message or enum type named in the subtree, by its last dotted segment; a type
// reference's own children are not searched.
void proto_type_refs(ProtoVisitor& v, TSNode node) {
  struct Refs {
    ProtoVisitor& v;
    Descend enter(TSNode n) {
      if (!v.g.is(n, ProtoKind::MessageOrEnumType)) return Descend::Children;
      std::string_view text = node_text(n, v.source);
      if (const std::size_t dot = text.rfind('.'); dot != std::string_view::npos) text.remove_prefix(dot + 1);
      text = trim_white_space(text);
      if (!text.empty()) v.out->calls.push_back(call_site_at(n, std::string(text)));
      return Descend::Skip;
    }
  };
  walk_tree(node, Refs{v});
}

// One message, enum or service callable, then the type references of its declaration.
void proto_record_type(ProtoVisitor& v, TSNode decl, ProtoKind name_kind, std::string_view keyword) {
  const std::string_view name = proto_child_text(v, decl, name_kind);
  if (name.empty()) return;
  ExtractedCallable c = callable_spanning(decl, std::string(name), proto_qualified(v, name));
  c.signature = std::string(keyword) + " " + std::string(name);
  v.out->callables.push_back(std::move(c));
  proto_type_refs(v, decl);
}

// The rpcs of a service, as methods of the service's qualified name.
void proto_record_rpcs(ProtoVisitor& v, TSNode service, std::string_view service_name) {
  struct Rpcs {
    ProtoVisitor& v;
    std::string_view service_name;
    Descend enter(TSNode n) {
      if (!v.g.is(n, ProtoKind::Rpc)) return Descend::Children;
      const std::string_view name = proto_child_text(v, n, ProtoKind::RpcName);
      if (!service_name.empty() && !name.empty()) {
        ExtractedCallable c =
            callable_spanning(n, std::string(name), proto_qualified(v, service_name) + "." + std::string(name));
        c.signature = "rpc " + std::string(name);
        c.kind = ExtractedCallableKind::InherentMethod;
        v.out->callables.push_back(std::move(c));
      }
      return Descend::Skip;
    }
  };
  walk_tree(service, Rpcs{v, service_name});
}

// A top-level declaration is recorded whole; nested messages and enums are no callables
// (their field types are references of the enclosing declaration).
Descend proto_visit(ProtoVisitor& v, TSNode node) {
  switch (v.g.kind(node)) {
    case ProtoKind::Message: proto_record_type(v, node, ProtoKind::MessageName, "message"); return Descend::Skip;
    case ProtoKind::Enum: proto_record_type(v, node, ProtoKind::EnumName, "enum"); return Descend::Skip;
    case ProtoKind::Service:
      proto_record_type(v, node, ProtoKind::ServiceName, "service");
      proto_record_rpcs(v, node, proto_child_text(v, node, ProtoKind::ServiceName));
      return Descend::Skip;
    default: return Descend::Children;
  }
}

Descend ProtoVisitor::enter(TSNode node) { return proto_visit(*this, node); }

// The text of the first package statement that names a package, as written.
std::string proto_package_name(const ProtoGrammar& g, TSNode root, std::string_view source) {
  std::string package;
  for_each_child(root, [&](TSNode child) {
    if (!g.is(child, ProtoKind::Package)) return false;
    const TSNode ident = first_child_of_kind(g, child, ProtoKind::FullIdent);
    if (ts_node_is_null(ident)) return false;
    package = node_text(ident, source);
    return true;
  });
  return package;
}

}  // namespace

std::vector<std::string> proto_grammar_gaps(const TSLanguage* language) {
  return ProtoGrammar(language, kProtoKinds, {}).gaps();
}

FileExtraction proto_extract(const ExtractContext&, FileId file, std::string_view path, const TSTree* tree,
                             std::string_view source) {
  FileExtraction out = new_file_extraction(std::string(path), "proto", file);
  if (tree == nullptr) return out;
  const TSNode root = ts_tree_root_node(tree);
  if (ts_node_is_null(root)) invariant_failed("proto_extract: parse tree without a root node");
  const ProtoGrammar& g = proto_grammar().checked();
  ProtoVisitor v{g, proto_package_name(g, root, source), source, &out};
  walk_tree(root, v);
  return out;
}

}  // namespace qov
