// The interface-descriptor plugins (Protocol Buffers, GraphQL, Smithy) where a corpus case
// cannot show it: generated, deeply nested and non-UTF-8 inputs. Their facts on small
// sources are the corpora under tests/fixtures/plugins/{proto,graphql,smithy}.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unicode.hpp"
#include "small_plugin_fixture.hpp"

namespace qov {
namespace {

using namespace testing;
using Names = std::vector<std::string>;

TEST(DescriptorPlugins, GeneratedMegabyteFiles) {
  struct Case {
    std::string id;
    std::string head;
    std::string (*unit)(const std::string& k);
    std::size_t callables_per_unit;
    std::size_t calls_per_unit;
    std::string last;
  } cases[] = {
      {"proto", "syntax = \"proto3\";\npackage gen.v1;\n",
       [](const std::string& k) {
         return "message Req" + k + " { string id = 1; Item" + k + " item = 2; repeated google.protobuf.Any x = 3; }\n" +
                "service Svc" + k + " {\n  rpc Get" + k + " (Req" + k + ") returns (Item" + k + ");\n}\n";
       },
       3, 4, "gen.v1.Svc%.Get%"},
      {"graphql", "scalar DateTime\n",
       [](const std::string& k) {
         return "type T" + k + " implements Node {\n  id: ID!\n  next: T" + k + "\n  all(first: Int): [Edge" + k +
                "!]!\n}\n";
       },
       1, 3, "T%"},
      {"smithy", "$version: \"2\"\nnamespace gen.v1\n",
       [](const std::string& k) {
         return "operation Op" + k + " {\n    input: In" + k + "\n    errors: [Bad" + k + "]\n}\nstructure In" + k +
                " {\n    @required\n    name: String\n    peer: Peer" + k + "\n}\n";
       },
       2, 3, "gen.v1#In%"},
  };
  for (const Case& c : cases) {
    std::string src = c.head;
    std::size_t n = 0;
    while (src.size() < (1u << 20)) src += c.unit(std::to_string(n++));
    const FileExtraction fx = extract_snippet(c.id, src);
    const std::size_t extra = c.id == "graphql" ? 1 : 0;  // the scalar of the head
    ASSERT_EQ(fx.callables.size(), c.callables_per_unit * n + extra) << c.id;
    EXPECT_EQ(fx.calls.size(), c.calls_per_unit * n) << c.id;
    std::string last = c.last;
    for (std::size_t at = last.find('%'); at != std::string::npos; at = last.find('%')) {
      last.replace(at, 1, std::to_string(n - 1));
    }
    EXPECT_EQ(fx.callables.back().qualified_name, last) << c.id;
  }
}

// References nested far deeper than any real file: the walks keep their place on the heap.
TEST(DescriptorPlugins, DeepNestingCostsNoCallStack) {
  std::string proto = "message Top {\n";
  proto += testing::nested("message N {\n", 3000, "Deep deep = 1;\n", "}\n");
  proto += "}\n";
  const FileExtraction p = extract_snippet("proto", proto);
  EXPECT_EQ(qualified_names(p), Names{"Top"});
  EXPECT_EQ(callees(p), Names{"Deep"});

  const FileExtraction g = extract_snippet("graphql", "type Q { f: " + std::string(20000, '[') + "Deep" +
                                                          std::string(20000, ']') + " }\n");
  EXPECT_EQ(qualified_names(g), Names{"Q"});
  EXPECT_EQ(callees(g), Names{"Deep"});

  const FileExtraction s = extract_snippet("smithy", "namespace a.b\nresource R {\n    identifiers: { id: " +
                                                         std::string(5000, '[') + "Deep" + std::string(5000, ']') +
                                                         " }\n}\n");
  EXPECT_EQ(qualified_names(s), Names{"a.b#R"});
  EXPECT_EQ(callees(s), Names{"Deep"});
}

// Stray bytes that are not UTF-8 in comments, strings and names: the grammars end a name
// before such a byte, so no fact text holds one, and the declarations around them stay.
TEST(DescriptorPlugins, NonUtf8BytesLoseNothingAround) {
  struct Case {
    std::string id;
    std::string source;
    Names callables;
    Names calls;
  } cases[] = {
      {"proto",
       "// caf\xe9\npackage caf\xe9;\noption (note) = \"caf\xe9\";\nmessage M { Caf\xe9 c = 1; Ok ok = 2; }\n"
       "service S { rpc R (A) returns (B); }\n",
       {"caf.M", "caf.S", "caf.S.R"},
       {"Ok", "A", "B"}},  // the field with the stray byte breaks; its type goes with it
      {"graphql", "# caf\xe9\n\"\"\"caf\xe9\"\"\"\ntype Q { a: A @d(r: \"caf\xe9\") }\ntype Ok { b: B\xe9 c: C }\n",
       {"Q", "Ok"},
       {"A", "B", "C"}},
      {"smithy",
       "namespace a.b\n// caf\xe9\n@documentation(\"caf\xe9\")\nstructure Ok { y: Caf\xe9\n z: Z }\n"
       "structure After { w: W }\n",
       {"a.b#Ok", "a.b#After"},
       {"Caf", "Z", "W"}},
  };
  for (const Case& c : cases) {
    const FileExtraction fx = extract_snippet(c.id, c.source);
    EXPECT_EQ(qualified_names(fx), c.callables) << c.id;
    EXPECT_EQ(callees(fx), c.calls) << c.id;
    for (const ExtractedCallable& callable : fx.callables) {
      EXPECT_TRUE(is_valid_utf8(callable.name + callable.qualified_name + callable.signature)) << c.id;
    }
  }
}

}  // namespace
}  // namespace qov
