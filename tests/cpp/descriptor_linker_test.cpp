// The descriptor linker over hand-made graphs: which implementations a Protocol Buffers,
// GraphQL or Smithy operation links to, and the edges it makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework_fixture.hpp"
#include "resolve/frameworks/descriptors.hpp"

namespace qov {
namespace {

using fw_fixture::World;

// Both lookups are dereferenced unchecked, so an edge with an end outside the graph would break
// the test here.
std::vector<std::string> targets(const Graph& g, const std::vector<CallEdge>& edges) {
  std::vector<std::string> out;
  for (const auto& e : edges) out.push_back(g.callables.find(e.src)->qualified_name + " -> " +
                                            g.callables.find(e.dst)->qualified_name);
  return out;
}

// A target needs the operation's name, ignoring case, and an owner whose name contains the
// service's: `greeterServer` and `GreeterImpl` both contain `Greeter`.
TEST(DescriptorLinker, LinksOperationsToOwnersThatContainTheService) {
  World w;
  const FileId proto = w.add_file("greeter.proto", "proto");
  const FileId py = w.add_file("server.py", "python");
  const FileId go = w.add_file("server.go", "go");
  const FileId gql = w.add_file("schema.graphql", "graphql");
  w.add(py, {.qualified_name = "server.GreeterServicer.SayHello"});
  const CallableId d = w.add(proto, {.qualified_name = "pkg.Greeter.SayHello", .line = 4, .start_byte = 77});
  w.add(go, {.qualified_name = "main.greeterServer.sayHello"});
  w.add(go, {.qualified_name = "main.GreeterImpl.sayhello"});
  w.add(go, {.qualified_name = "SayHello"});              // no owner
  w.add(go, {.qualified_name = "main.Client.SayHello"});  // another owner
  // The owner fits, but underscores are not ignored when names are compared, so `say_hello` is not
  // `SayHello`. The next two fit by name and are left out as synthetic and external.
  w.add(go, {.qualified_name = "main.Greeter.say_hello"});
  w.add(go, {.qualified_name = "main.Greeter.SayHello", .synthetic = true});
  w.add(go, {.qualified_name = "<external>::Greeter::SayHello"});
  w.add(gql, {.qualified_name = "Greeter.SayHello"});  // another descriptor: never a target
  w.add(gql, {.qualified_name = "User.profile"});
  w.add(py, {.qualified_name = "server.UserResolver.profile"});
  w.add(py, {.qualified_name = "server.AdminUserApi.PROFILE"});
  w.add(py, {.qualified_name = "server.Account.profile"});
  const auto edges = link_descriptors(w.graph);
  // Grouped by descriptor in graph order, then by target in graph order. Two descriptors may link
  // to the same implementation, as the Protocol Buffers and GraphQL operations do here.
  EXPECT_EQ(targets(w.graph, edges),
            (std::vector<std::string>{"pkg.Greeter.SayHello -> server.GreeterServicer.SayHello",
                                      "pkg.Greeter.SayHello -> main.greeterServer.sayHello",
                                      "pkg.Greeter.SayHello -> main.GreeterImpl.sayhello",
                                      "Greeter.SayHello -> server.GreeterServicer.SayHello",
                                      "Greeter.SayHello -> main.greeterServer.sayHello",
                                      "Greeter.SayHello -> main.GreeterImpl.sayhello",
                                      "User.profile -> server.UserResolver.profile",
                                      "User.profile -> server.AdminUserApi.PROFILE"}));
  const CallEdge& e = edges[0];
  EXPECT_EQ(e.src, d);
  // There is no call site in the source, so the edge cites the descriptor's own line and start
  // byte.
  EXPECT_EQ(e.site_line, 4u);
  EXPECT_EQ(e.site_byte, 77u);
  EXPECT_EQ(e.confidence, Confidence::Low);
  EXPECT_EQ(e.weight, 1u);
  EXPECT_EQ(e.resolver, "descriptor-linker");
  EXPECT_EQ(e.via, (Via{ViaKind::Descriptor, "grpc"}));
  // Index 3 is the first GraphQL edge, after three from the proto file; the via label follows the
  // descriptor's language.
  EXPECT_EQ(edges[3].via, (Via{ViaKind::Descriptor, "graphql"}));
}

TEST(DescriptorLinker, OwnersFromQualifiers) {
  World w;
  const FileId smithy = w.add_file("model.smithy", "smithy");
  const FileId py = w.add_file("impl.py", "python");
  w.add(smithy, {.qualified_name = "a.b.c#Op", .simple_name = "Op"});  // the qualifier a.b gives the owner b
  // Without a dot nothing is left as a qualifier, so `impl.Weather.getcity` is not linked, however
  // well it seems to fit. `Lonely` fails in the same way: an empty owner matches nothing rather
  // than everything.
  w.add(smithy, {.qualified_name = "weather#GetCity", .simple_name = "GetCity"});  // no owner at all
  w.add(smithy, {.qualified_name = "Lonely"});
  w.add(py, {.qualified_name = "impl.AbcHandler.op"});
  w.add(py, {.qualified_name = "impl.Weather.getcity"});
  w.add(py, {.qualified_name = "impl.Any.lonely"});
  const auto edges = link_descriptors(w.graph);
  // The owner `b` is contained in `AbcHandler`, and `op` equals `Op` without case. Containment is
  // the whole test, so a short owner name matches widely.
  EXPECT_EQ(targets(w.graph, edges), (std::vector<std::string>{"a.b.c#Op -> impl.AbcHandler.op"}));
  EXPECT_EQ(edges[0].via, (Via{ViaKind::Descriptor, "smithy"}));

  World none;
  none.add(none.add_file("a.py", "python"), {.qualified_name = "a.f"});
  EXPECT_TRUE(link_descriptors(none.graph).empty());
}

}  // namespace
}  // namespace qov
