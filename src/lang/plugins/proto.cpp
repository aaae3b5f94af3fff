// The Protocol Buffers plugin's extract operation: interface-descriptor facts. Top-level
// messages, enums and services are callables qualified by the file's package; the rpcs of a
// service are methods qualified by their service; every message or enum type named inside
// those declarations (field types, rpc requests and responses) is a call site of the type's
// last name segment. Imports and options record nothing.
//
// The descriptor linker links an rpc to the implementations in other languages through its
// name and its service (the last qualifier segment), so both are part of its contract.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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

// A type reference's site: the type's last dotted segment, at the reference.
void proto_type_ref(ProtoVisitor& v, TSNode type) {
  std::string_view text = node_text(type, v.source);
  if (const std::size_t dot = text.rfind('.'); dot != std::string_view::npos) text.remove_prefix(dot + 1);
  text = trim_white_space(text);
  if (!text.empty()) v.out->calls.push_back(call_site_at(type, std::string(text)));
}

// Every message or enum type named in a subtree; a type reference's own children are not
// searched. A type reference always holds a name, so the walk passes over the tokens.
struct ProtoTypeRefs {
  static constexpr bool kEntersLeaves = false;
  ProtoVisitor& v;
  Descend enter(TSNode n, TSSymbol symbol) {
    if (v.g.kind_of(symbol) != ProtoKind::MessageOrEnumType) return Descend::Children;
    proto_type_ref(v, n);
    return Descend::Skip;
  }
};

// One message or enum callable, then the type references of its declaration.
void proto_record_type(ProtoVisitor& v, TSNode decl, ProtoKind name_kind, std::string_view keyword) {
  const std::string_view name = proto_child_text(v, decl, name_kind);
  if (name.empty()) return;
  ExtractedCallable c = callable_spanning(decl, std::string(name), proto_qualified(v, name));
  c.signature = std::string(keyword) + " " + std::string(name);
  v.out->callables.push_back(std::move(c));
  walk_tree(decl, ProtoTypeRefs{v});
}

// The rpcs of a service (methods of the service's qualified name) and its type references,
// in one walk of the declaration. An rpc inside an rpc or a type reference inside a type
// reference (error recovery may nest them) is no new one; an rpc under a type reference
// is. The nodes that can be either have children (a bare `rpc` keyword names nothing), so
// the walk passes over the tokens.
struct ProtoServiceMembers {
  static constexpr bool kEntersLeaves = false;
  ProtoVisitor& v;
  std::string_view qualified_service;
  const void* open_rpc = nullptr;   // the outermost rpc being walked
  const void* open_type = nullptr;  // the outermost type reference being walked

  Descend enter(TSNode n, TSSymbol symbol) {
    switch (v.g.kind_of(symbol)) {
      case ProtoKind::Rpc:
        if (open_rpc == nullptr) {
          open_rpc = n.id;
          record_rpc(n);
        }
        break;
      case ProtoKind::MessageOrEnumType:
        if (open_type == nullptr) {
          open_type = n.id;
          proto_type_ref(v, n);
        }
        break;
      default: break;
    }
    return Descend::Children;
  }
  void leave(TSNode n) {
    if (n.id == open_rpc) open_rpc = nullptr;
    if (n.id == open_type) open_type = nullptr;
  }
  void record_rpc(TSNode n) {
    const std::string_view name = proto_child_text(v, n, ProtoKind::RpcName);
    if (name.empty()) return;
    std::string qualified;
    qualified.reserve(qualified_service.size() + 1 + name.size());
    qualified.append(qualified_service).append(1, '.').append(name);
    ExtractedCallable c = callable_spanning(n, std::string(name), std::move(qualified));
    c.signature = "rpc " + std::string(name);
    c.kind = ExtractedCallableKind::InherentMethod;
    v.out->callables.push_back(std::move(c));
  }
};

// Room for `more` elements after those of `list`; growing, it at least doubles, so that
// room asked for service after service costs linear time in all.
template <class T>
void reserve_growing(std::vector<T>& list, std::size_t more) {
  const std::size_t want = list.size() + more;
  if (want > list.capacity()) list.reserve(std::max(want, 2 * list.capacity()));
}

// A named service's callable, then its rpcs and type references.
void proto_record_service(ProtoVisitor& v, TSNode service) {
  const std::string_view service_name = proto_child_text(v, service, ProtoKind::ServiceName);
  if (service_name.empty()) return;
  const std::string qualified_service = proto_qualified(v, service_name);
  ExtractedCallable c = callable_spanning(service, std::string(service_name), qualified_service);
  c.signature = "service " + std::string(service_name);
  v.out->callables.push_back(std::move(c));
  // Room for an rpc and its two types per child of the service, made at once: a service of
  // many rpcs would otherwise move its lists again and again as they grow.
  const std::size_t children = ts_node_child_count(service);
  reserve_growing(v.out->callables, children);
  reserve_growing(v.out->calls, 2 * children);
  walk_tree(service, ProtoServiceMembers{v, qualified_service});
}

// A top-level declaration is recorded whole; nested messages and enums are no callables
// (their field types are references of the enclosing declaration).
Descend proto_visit(ProtoVisitor& v, TSNode node) {
  switch (v.g.kind(node)) {
    case ProtoKind::Message: proto_record_type(v, node, ProtoKind::MessageName, "message"); return Descend::Skip;
    case ProtoKind::Enum: proto_record_type(v, node, ProtoKind::EnumName, "enum"); return Descend::Skip;
    case ProtoKind::Service: proto_record_service(v, node); return Descend::Skip;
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
