/*
 * Pins how notebooks become Python text and how YAML or JSON API documents become callables and
 * calls. The notebook tests call the converter directly on strings. The document tests go through
 * one helper that parses with the registered plugin and then extracts, and two small view
 * functions reduce the record to what gets compared. Comparisons are on whole ordered vectors, so
 * a change in emission order fails as surely as a missing item. Expected positions are looked up
 * in the same source string that was parsed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/parser.hpp"
#include "lang/plugins/structured.hpp"
#include "lang_fixture.hpp"

namespace qov {
namespace {

using namespace lang_testing;

// Brackets are balanced, so depth 3 gives "[[[]]]". A rejected input built from this is therefore
// rejected for its depth and not for a syntax error.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each code cell with text ends in a newline plus one blank line, so "import os" becomes "import
// os\n\n". Markdown, raw and whitespace-only cells add nothing, and neither do code cells whose
// source is missing or is neither a string nor an array.
TEST(LangNotebook, Conversion) {
  struct Case {
    std::string json;
    // An empty string and nullopt are different answers: the first is a valid notebook with no
    // code to convert, the second is input that is not JSON or has no "cells" array at its top
    // level.
    std::optional<std::string> python;
  };
  const std::vector<Case> cases = {
      {R"j({"cells": [{"cell_type": "code", "source": "import os"},
                     {"cell_type": "code", "source": ["print(1)"]}]})j",
       "import os\n\nprint(1)\n\n"},
      {R"j({"cells": [{"cell_type": "markdown", "source": "x = 1"}, {"cell_type": "raw", "source": "y"},
                     {"cell_type": "code", "source": " \n\t\n"}, {"cell_type": "code", "source": "\u3000"}]})j",
       ""},
      {R"j({"cells": [{"cell_type": "code",
                      "source": ["%matplotlib inline\n", "x = 1\n", "  !pip install x\n", "y = x?\n", "?len\n"]}]})j",
       "\nx = 1\n\ny = x?\n\n"},
      {R"j({"cells": [{"cell_type": "code", "source": ["a = 1\n", 5, null, "b = 2"]}]})j", "a = 1\nb = 2\n\n"},
      {R"j({"cells": [{"cell_type": "code", "source": "a = 1\r\nb = '\r'\r\n"}]})j", "a = 1\nb = '\r'\n\n"},
      {R"j({"cells": [{"cell_type": "code"}, {"cell_type": "code", "source": 3},
                     {"cell_type": "code", "source": {"a": 1}}, "text", 4,
                     {"cell_type": "code", "source": "ok()"}], "metadata": {"n": 1.5e300}})j",
       "ok()\n\n"},
      {R"j({"cells": [{"cell_type": "code", "source": "a\n\n\nb\n"}]})j", "a\n\n\nb\n\n"},
      {"{\"cells\": []}  \r\n\t", ""},
      {R"j({"nbformat": 4, "cells": []})j", ""},
      // Numbers outside the 64-bit ranges are still JSON.
      {R"j({"cells": [{"cell_type": "code", "source": "n = 123456789012345678901234567890\n",
                      "outputs": [{"data": {"application/json": [123456789012345678901234567890, -1e400, 2.5E+3]}}]}]})j",
       "n = 123456789012345678901234567890\n\n"},
      {R"j({"cells": [], "n": 01})j", std::nullopt},
      {R"j({"cells": [], "n": 1.})j", std::nullopt},
      {R"j({"cells": [], "n": 123456789012345678901234567890, "m": -})j", std::nullopt},
      // Not a notebook.
      {R"j([{"cells": []}])j", std::nullopt},
      {R"j({"cells": {"0": {}}})j", std::nullopt},
      {R"j({"cells": []} x)j", std::nullopt},
      {R"j({"cells": []}{})j", std::nullopt},
      {R"j({"metadata": {}})j", std::nullopt},
      {R"j({"cells": [)j", std::nullopt},
      {"", std::nullopt},
      {"{\"cells\": [{\"cell_type\": \"code\", \"source\": \"\xFF\"}]}", std::nullopt},
      {"{\"cells\": [], \"deep\": " + nested_arrays(100000) + "}", std::nullopt},
      {nested_arrays(100000), std::nullopt},
  };
  for (const Case& c : cases) {
    // The deep inputs run to 200000 brackets, so the trace shows only the start of each case.
    SCOPED_TRACE(c.json.substr(0, 120));
    EXPECT_EQ(notebook_to_python(c.json), c.python);
  }
}

TEST(LangNotebook, PathsConvertedWhateverTheCase) {
  EXPECT_TRUE(is_notebook_path("a/b.ipynb"));
  EXPECT_TRUE(is_notebook_path("B.IPYNB"));
  EXPECT_TRUE(is_notebook_path("x.IpYnB"));
  // A leading dot with nothing before it makes a file name, not an extension.
  EXPECT_FALSE(is_notebook_path(".ipynb"));
  EXPECT_FALSE(is_notebook_path("x.ipynb.bak"));
  EXPECT_FALSE(is_notebook_path("ipynb"));
  // Only the last path component counts; an extension on a directory does not make the file a
  // notebook.
  EXPECT_FALSE(is_notebook_path("x.ipynb/y"));
}

// Parses a document with the plugin's own grammar and extracts it.
struct Extracted {
  // Tree nodes carry byte offsets and no text, so reading a node of the tree needs this exact
  // string kept beside it.
  std::string source;
  TreePtr tree;
  FileExtraction record;
};

// The plugin is chosen by id and the path is fixed, so JSON text also goes through under
// "api/doc.yaml". A parse failure fails the calling test and returns a record left at its
// defaults.
Extracted extract_document(std::string_view plugin_id, std::string source) {
  // The context takes this set's address; being static, it outlives every call.
  static const NameSet no_registrars;
  Extracted out;
  out.source = std::move(source);
  auto parsed = parse_with_plugin(registry(), plugin_id, out.source);
  if (!parsed.ok()) {
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // by hand.
    ADD_FAILURE() << parsed.error().to_line();
    return out;
  }
  // The tree moves into the result because the parse result dies at the end of this function,
  // while callers still walk the tree.
  out.tree = std::move(parsed.value().tree);
  const ExtractContext ctx{&no_registrars, plugin_id, false};
  out.record = plugin(plugin_id).extract(ctx, FileId{3}, "api/doc.yaml", out.tree.get(), out.source);
  return out;
}

struct CallableView {
  std::string name;
  std::string signature;
  friend bool operator==(const CallableView&, const CallableView&) = default;
};

std::vector<CallableView> callables_of(const FileExtraction& rec) {
  std::vector<CallableView> out;
  for (const auto& c : rec.callables) {
    // These formats have no enclosing scope to prefix, so both names must agree for every callable
    // the tests look at.
    EXPECT_EQ(c.name, c.qualified_name);
    out.push_back({c.name, c.signature});
  }
  return out;
}

std::vector<std::string> callees_of(const FileExtraction& rec) {
  std::vector<std::string> out;
  for (const auto& c : rec.calls) out.push_back(c.callee);
  return out;
}

// GoogleTest finds this operator by argument-dependent lookup and prints mismatches as "Pet |
// schema Pet" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const CallableView& c) { return os << c.name << " | " << c.signature; }

TEST(LangOpenApi, ComponentsPathsAndReferences) {
  const std::string source =
      "openapi: 3.0.0\n"                                 // line 1
      "paths:\n"                                         // 2
      "  /pets:\n"                                       // 3
      "    parameters: []\n"                             // 4
      "    get:\n"                                       // 5
      "      operationId: listPets\n"                    // 6
      "      responses:\n"                               // 7
      "        '200':\n"                                 // 8
      "          $ref: '#/components/responses/Ok'\n"    // 9
      "    post:\n"                                      // 10
      "      summary: add\n"                             // 11
      "    x-other: {}\n"                                // 12
      "  /pets/{id}:\n"                                  // 13
      "    delete: {operationId: \"\"}\n"                // 14
      "components:\n"                                    // 15
      "  schemas:\n"                                     // 16
      "    Pet:\n"                                       // 17
      "      type: object\n"                             // 18
      "      properties:\n"                              // 19
      "        owner: {\"$ref\": \"#/components/schemas/Person\"}\n"  // 20
      "    'Error':\n"                                   // 21
      "      type: string\n"                             // 22
      "    \"Quoted\": {}\n"                             // 23
      "  responses:\n"                                   // 24
      "    Ok: {description: fine}\n"                    // 25
      "  headers:\n"                                     // 26
      "    X-Rate: {$ref: other.yaml}\n"                 // 27
      "  parameters:\n"                                  // 28
      "    Limit: {$ref: '#/trailing/'}\n";              // 29
  const Extracted doc = extract_document("openapi", source);
  const FileExtraction& rec = doc.record;
  EXPECT_EQ(rec.language, "openapi");
  EXPECT_EQ(rec.path, "api/doc.yaml");
  EXPECT_EQ(rec.file, FileId{3});
  // Callables are grouped by section in a fixed order, not by position: Limit precedes Ok although
  // responses come before parameters in the source, and operations come last although paths come
  // first. An operation with a missing or empty operationId is named by method and path, as in
  // "POST /pets". Keys such as parameters and x-other under a path are not methods and yield
  // nothing.
  EXPECT_EQ(callables_of(rec), (std::vector<CallableView>{
                                   {"Pet", "schema Pet"},
                                   {"Error", "schema Error"},
                                   {"Quoted", "schema Quoted"},
                                   {"Limit", "parameter Limit"},
                                   {"Ok", "response Ok"},
                                   {"X-Rate", "header X-Rate"},
                                   {"listPets", "operation listPets"},
                                   {"POST /pets", "operation POST /pets"},
                                   {"DELETE /pets/{id}", "operation DELETE /pets/{id}"},
                               }));
  EXPECT_EQ(callees_of(rec), (std::vector<std::string>{"Ok", "Person", "other.yaml"}));

  // Spans: the pair's value node, wrapper included.
  const ExtractedCallable& pet = rec.callables[0];
  EXPECT_EQ(pet.start_line, 18u);
  EXPECT_EQ(pet.end_line, 20u);
  EXPECT_EQ(pet.start_byte, source.find("type: object"));
  EXPECT_EQ(pet.end_byte, source.find("\n    'Error'"));
  EXPECT_EQ(pet.kind, ExtractedCallableKind::FreeFunction);
  EXPECT_EQ(pet.vis, Visibility::Unknown);
  EXPECT_EQ(pet.test_role, std::nullopt);
  EXPECT_TRUE(pet.attributes.empty());
  EXPECT_TRUE(pet.visibility.empty());
  const ExtractedCallable& list_pets = rec.callables[6];
  EXPECT_EQ(list_pets.start_line, 6u);
  EXPECT_EQ(list_pets.start_byte, source.find("operationId: listPets"));

  // References sit at the referenced value, after unwrapping.
  const CallSite& ok = rec.calls[0];
  EXPECT_EQ(ok.line, 9u);
  // The offset points at the opening quote, although the callee text comes without quotes.
  EXPECT_EQ(ok.byte, source.find("'#/components/responses/Ok'"));
  EXPECT_TRUE(ok.receiver.empty());
  EXPECT_FALSE(ok.arity.has_value());
  EXPECT_EQ(rec.calls[1].byte, source.find("\"#/components/schemas/Person\""));
  EXPECT_TRUE(rec.imports.empty());
}

TEST(LangOpenApi, SwaggerJsonAndStreams) {
  const Extracted swagger = extract_document("openapi", "swagger: '2.0'\ndefinitions:\n  Pet:\n    type: object\n");
  EXPECT_EQ(callables_of(swagger.record), (std::vector<CallableView>{{"Pet", "schema Pet"}}));

  // JSON is read by the same YAML grammar. Only the enclosing pair of quotes is removed from a
  // key, so the lone apostrophe in 'Half stays part of the name.
  const Extracted json = extract_document(
      "openapi",
      R"j({"openapi": "3.0.0", "paths": {"/a": {"get": {"operationId": "getA",
          "responses": {"200": {"$ref": "#/components/responses/R"}}}}},
          "components": {"schemas": {"'Half": {}, "A": {"$ref": "#/components/schemas/B"}}}})j");
  EXPECT_EQ(callables_of(json.record),
            (std::vector<CallableView>{{"'Half", "schema 'Half"}, {"A", "schema A"}, {"getA", "operation getA"}}));
  EXPECT_EQ(callees_of(json.record), (std::vector<std::string>{"R", "B"}));

  const Extracted stream = extract_document("openapi",
                                            "openapi: 3.0.0\ncomponents:\n  schemas:\n    First: {}\n---\n"
                                            "components:\n  schemas:\n    Second: {$ref: '#/x/Third'}\n");
  // Only the first document of a stream supplies callables, yet references are gathered from all
  // of it, which is why Third appears without Second.
  EXPECT_EQ(callables_of(stream.record), (std::vector<CallableView>{{"First", "schema First"}}));
  EXPECT_EQ(callees_of(stream.record), std::vector<std::string>{"Third"});

  for (std::string_view nothing : {"", "# only a comment\n# and another\n"}) {
    const Extracted empty = extract_document("openapi", std::string(nothing));
    EXPECT_TRUE(empty.record.callables.empty());
    EXPECT_TRUE(empty.record.calls.empty());
  }
}

TEST(LangAsyncApi, SectionsInOrder) {
  const std::string source =
      "asyncapi: 2.6.0\n"
      "channels:\n"
      "  user/signedup:\n"
      "    subscribe:\n"
      "      message: {$ref: '#/components/messages/UserSignedUp'}\n"
      "operations:\n"
      "  onSignup: {action: receive}\n"
      "components:\n"
      "  parameters:\n"
      "    userId: {}\n"
      "  messages:\n"
      "    UserSignedUp: {payload: {$ref: '#/components/schemas/User'}}\n"
      "  schemas:\n"
      "    User: {type: object}\n"
      "paths:\n"
      "  /ignored:\n"
      "    get: {operationId: notAsync}\n";
  const Extracted doc = extract_document("asyncapi", source);
  EXPECT_EQ(doc.record.language, "asyncapi");
  // Sections again come out in a fixed order, nearly the reverse of this source. The paths section
  // means nothing to this plugin, so notAsync must not show up.
  EXPECT_EQ(callables_of(doc.record), (std::vector<CallableView>{
                                          {"User", "schema User"},
                                          {"UserSignedUp", "message UserSignedUp"},
                                          {"userId", "parameter userId"},
                                          {"user/signedup", "channel user/signedup"},
                                          {"onSignup", "operation onSignup"},
                                      }));
  EXPECT_EQ(callees_of(doc.record), (std::vector<std::string>{"UserSignedUp", "User"}));
}

TEST(LangOpenApi, YamlNavigation) {
  const Extracted doc = extract_document("openapi", "a: !tag &anchor\n  b: 'x'\nc: \"q\"\n");
  const TSNode root = ts_tree_root_node(doc.tree.get());
  const std::optional<TSNode> content = yaml_document_content(root);
  ASSERT_TRUE(content.has_value());
  const auto entries = yaml_mapping_entries(*content, doc.source);
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "a");
  constexpr std::string_view kPath[] = {"a", "b"};
  // The value of a is wrapped in a tag and an anchor; the lookup has to see through both to reach
  // the inner mapping.
  const std::optional<TSNode> b = yaml_lookup_path(*content, kPath, doc.source);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(yaml_scalar_text(*b, doc.source), "x");
  EXPECT_EQ(yaml_scalar_text(entries[1].second, doc.source), "q");
  constexpr std::string_view kMissing[] = {"a", "zzz"};
  EXPECT_FALSE(yaml_lookup_path(*content, kMissing, doc.source).has_value());
  // An empty path takes no steps and still yields a node, so it is not treated as a miss.
  EXPECT_TRUE(yaml_lookup_path(*content, {}, doc.source).has_value());
  EXPECT_TRUE(yaml_mapping_entries(entries[1].second, doc.source).empty()) << "a scalar is no mapping";
}

// Deep or broken documents give fewer facts, never a crash.
TEST(LangOpenApi, MalformedAndDeepDocuments) {
  // The helper reports parse errors as failures, so each input must still parse and give a record
  // with its language, unlike the notebook converter, which answers nullopt at the same depth of
  // 100000.
  const std::vector<std::string> inputs = {
      "openapi: 3.0.0\ncomponents: [\n  schemas: {\n",
      "openapi: 3.0.0\n: : :\n\t- ]\n",
      "openapi: 3.0.0\nx: " + nested_arrays(100000) + "\n",
      "{\"openapi\": \"3.0.0\", \"x\": " + nested_arrays(100000) + "}",
      "\xFF\xFE openapi: \xC3\n",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 40));
    const Extracted doc = extract_document("openapi", input);
    EXPECT_EQ(doc.record.language, "openapi");
  }

  // A reference far down a deep mapping is still found.
  std::string deep = "openapi: 3.0.0\nx: ";
  constexpr std::size_t kDepth = 20000;
  for (std::size_t i = 0; i < kDepth; ++i) deep += "{a: ";
  // The innermost mapping closes itself, so exactly kDepth closing braces remain to balance the
  // loop's openings.
  deep += "{$ref: '#/deep/Target'}";
  deep += std::string(kDepth, '}');
  const Extracted doc = extract_document("openapi", deep);
  EXPECT_EQ(callees_of(doc.record), std::vector<std::string>{"Target"});
  // Confirms the tree really is that deep, so that finding Target proves the search copes with
  // depth and not that the parser flattened the input.
  EXPECT_TRUE(tree_depth_exceeds(doc.tree.get(), 4000));
}

}  // namespace
}  // namespace qov
