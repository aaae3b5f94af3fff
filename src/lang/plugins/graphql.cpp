// The GraphQL plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_graphql(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".graphql", ".gql", ".graphqls"};

// GraphQL facts come from the GraphQL visitor; until it exists a GraphQL file yields a
// record with its identity and no facts.
FileExtraction graphql_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                               const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "graphql", file);
}

class GraphqlPlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "GraphqlPlugin"; }
  std::string_view id() const override { return "graphql"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_graphql(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return graphql_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& graphql_plugin() {
  static const GraphqlPlugin plugin;
  return plugin;
}

}  // namespace qov
