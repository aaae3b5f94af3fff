// The Clojure plugin: its identity in the registry and its extract operation.
#include "lang/plugins.hpp"

extern "C" const TSLanguage* tree_sitter_clojure_orchard(void);

namespace qov {
namespace {

constexpr std::string_view kExtensions[] = {".clj", ".cljs", ".cljc", ".edn"};

// Clojure facts come from the Clojure visitor; until it exists a Clojure file yields a
// record with its identity and no facts.
FileExtraction clojure_extract(const ExtractContext& /*ctx*/, FileId file, std::string_view path,
                               const TSTree* /*tree*/, std::string_view /*source*/) {
  return new_file_extraction(std::string(path), "clojure", file);
}

class ClojurePlugin final : public LanguagePlugin {
 public:
  std::string_view debug_name() const override { return "ClojurePlugin"; }
  std::string_view id() const override { return "clojure"; }
  std::span<const std::string_view> extensions() const override { return kExtensions; }
  const TSLanguage* language() const override { return tree_sitter_clojure_orchard(); }
  FileExtraction extract(const ExtractContext& ctx, FileId file, std::string_view path, const TSTree* tree,
                         std::string_view source) const override {
    return clojure_extract(ctx, file, path, tree, source);
  }
};

}  // namespace

const LanguagePlugin& clojure_plugin() {
  static const ClojurePlugin plugin;
  return plugin;
}

}  // namespace qov
