#include "resolve/frameworks/descriptors.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/text_hash.hpp"
#include "resolve/frameworks/rule_text.hpp"
#include "resolve/names.hpp"

namespace qov {
namespace {

struct DescriptorLanguage {
  std::string_view language;
  std::string_view family;  // the family of the edges' descriptor `via`
};

constexpr std::array<DescriptorLanguage, 3> kDescriptorLanguages = {{
    {"proto", "grpc"},
    {"graphql", "graphql"},
    {"smithy", "smithy"},
}};

const DescriptorLanguage* descriptor_language(std::string_view language) {
  for (const DescriptorLanguage& d : kDescriptorLanguages) {
    if (d.language == language) return &d;
  }
  return nullptr;
}

// The ASCII-lower-cased head of a callable's owner type; none without a qualifier or head.
std::optional<std::string> lowered_owner_type(std::string_view qualified_name) {
  const auto qualifier = qualifier_of(qualified_name);
  if (!qualifier) return std::nullopt;
  const std::string_view head = type_head(*qualifier);
  if (head.empty()) return std::nullopt;
  return ascii_lowered(head);
}

}  // namespace

std::vector<CallEdge> link_descriptors(const Graph& graph) {
  std::vector<CallEdge> edges;
  bool any = false;
  for (const auto& [id, c] : graph.callables) {
    if ((any = descriptor_language(c.language) != nullptr)) break;
  }
  if (!any) return edges;

  // Lower-cased simple name -> graph positions of the possible implementations.
  std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>> implementations_by_name;
  for (std::size_t i = 0; i < graph.callables.size(); ++i) {
    const CallableNode& c = graph.callables.at_position(i).second;
    if (descriptor_language(c.language) != nullptr || c.synthetic || c.qualified_name.starts_with('<')) continue;
    implementations_by_name[ascii_lowered(c.simple_name)].push_back(i);
  }

  // Descriptors and candidates are visited in graph order, so the edges are made in the
  // order (source position, target position) that the linker promises: no sort is needed.
  for (const auto& [id, d] : graph.callables) {
    const DescriptorLanguage* language = descriptor_language(d.language);
    if (language == nullptr) continue;
    const auto owner_type = lowered_owner_type(d.qualified_name);
    if (!owner_type) continue;
    const std::string owner(last_segment(*owner_type, ".:"));
    if (owner.empty()) continue;
    const auto named = implementations_by_name.find(ascii_lowered(d.simple_name));
    if (named == implementations_by_name.end()) continue;
    for (std::size_t pos : named->second) {
      const CallableNode& c = graph.callables.at_position(pos).second;
      const auto implementer = lowered_owner_type(c.qualified_name);
      if (!implementer || implementer->find(owner) == std::string::npos) continue;
      CallEdge e;
      e.src = d.id;
      e.dst = c.id;
      e.site_line = d.start_line;
      e.site_byte = d.start_byte;
      e.confidence = Confidence::Low;
      e.via = Via{ViaKind::Descriptor, std::string(language->family)};
      e.resolver = TagText::fixed("descriptor-linker");
      e.weight = 1;
      edges.push_back(std::move(e));
    }
  }
  return edges;
}

}  // namespace qov
