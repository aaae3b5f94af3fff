"""Interface descriptors through `analyze`: Protocol Buffers, Smithy and GraphQL files beside
their implementations in other languages. The descriptor linker links a declared operation to
the implementations whose name matches and whose owner contains the operation's owner (an
rpc's service, a Smithy namespace's last-but-one segment); GraphQL types have no qualifier
and are linked to nothing, so a schema joins the graph only through its own type references."""
import json

import _qov
from trees import write_tree

PROTO = (
    'syntax = "proto3";\n'                                          # 1
    "package helloworld;\n"                                         # 2
    "service Greeter {\n"                                           # 3
    "  rpc SayHello (HelloRequest) returns (HelloReply);\n"         # 4
    "}\n"                                                           # 5
    "message HelloRequest { string name = 1; }\n"                   # 6
    "message HelloReply { string message = 1; }\n"                  # 7
)

PY_SERVER = (
    "class GreeterServicer:\n"
    "    def SayHello(self, request, context):\n"
    "        return request\n"
    "\n"
    "class Client:\n"
    "    def SayHello(self):\n"
    "        return None\n"
)

GO_SERVER = (
    "package main\n"
    "type greeterServer struct{}\n"
    "func (s *greeterServer) SayHello(ctx context.Context, in *HelloRequest) (*HelloReply, error) {\n"
    "\treturn nil, nil\n"
    "}\n"
)

SMITHY = (
    "$version: \"2\"\n"                                             # 1
    "namespace acme.weather\n"                                      # 2
    "operation GetCity {\n"                                         # 3
    "    input: GetCityInput\n"                                     # 4
    "    output: GetCityOutput\n"                                   # 5
    "}\n"                                                           # 6
    "structure GetCityInput { cityId: String }\n"                   # 7
    "structure GetCityOutput { name: String }\n"                    # 8
)

JAVA_HANDLER = (
    "package com.acme;\n"
    "public class AcmeWeatherHandler {\n"
    "    public GetCityOutput getCity(GetCityInput in) { return null; }\n"
    "}\n"
    "class Other {\n"
    "    public void getCity() {}\n"
    "}\n"
)

GRAPHQL = (
    "type Query {\n"                                                # 1
    "  user(id: ID!): User\n"                                       # 2
    "}\n"                                                           # 3
    "type User {\n"                                                 # 4
    "  name: String\n"                                              # 5
    "}\n"                                                           # 6
)

JS_RESOLVERS = (
    "class Query {\n"
    "  user(id) { return new User(id); }\n"
    "}\n"
    "class User {\n"
    "  name() { return 'n'; }\n"
    "}\n"
)


def edges(graph, resolver=None):
    """(source, destination, edge) records of the graph document, which names the pass that
    made each edge; only those of `resolver` when given."""
    doc = json.loads(graph.to_json())
    by_id = doc["callables"]
    return [(by_id[e["src"]], by_id[e["dst"]], e) for e in doc["edges"]
            if resolver is None or e["resolver"] == resolver]


def test_proto_rpc_links_to_python_and_go_implementations(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {
        "proto/greeter.proto": PROTO, "py/server.py": PY_SERVER, "go/server.go": GO_SERVER}))
    proto = {c.qualified_name: (c.kind, c.start_line, c.signature_hint)
             for c in graph.callables if c.language == "proto"}
    assert proto == {
        "helloworld.Greeter": ("function", 3, "service Greeter"),
        "helloworld.Greeter.SayHello": ("method", 4, "rpc SayHello"),
        "helloworld.HelloRequest": ("function", 6, "message HelloRequest"),
        "helloworld.HelloReply": ("function", 7, "message HelloReply"),
    }
    linked = {(src["qualified_name"], dst["language"], dst["qualified_name"]): e
              for src, dst, e in edges(graph, "descriptor-linker")}
    assert set(linked) == {
        ("helloworld.Greeter.SayHello", "python", "server.GreeterServicer.SayHello"),
        ("helloworld.Greeter.SayHello", "go", "main.greeterServer.SayHello"),
    }
    for e in linked.values():
        assert (e["via"], e["confidence"], e["site_line"]) == ({"kind": "descriptor", "family": "grpc"}, "low", 4)
    # The request and response types are references from the rpc (they lie inside it) that
    # resolve to their messages.
    refs = {(src["qualified_name"], dst["qualified_name"]) for src, dst, _ in edges(graph)
            if src["language"] == dst["language"] == "proto"}
    assert refs == {("helloworld.Greeter.SayHello", "helloworld.HelloRequest"),
                    ("helloworld.Greeter.SayHello", "helloworld.HelloReply")}


PROTO_STORE = (
    'syntax = "proto3";\n'                                                   # 1
    "package acme.v1;\n"                                                     # 2
    "service Store {\n"                                                      # 3
    '  option (google.api.default_host) = "store.acme";\n'                   # 4
    "  rpc Get (.acme.v1.GetRequest) returns (Item) {}\n"                    # 5
    "  rpc Watch (stream GetRequest) returns (stream acme.v1.Item);\n"       # 6
    "  rpc Broken (Item returns (Item);\n"                                   # 7
    "  rpc List (GetRequest) returns (Page) { option (x) = 1; }\n"           # 8
    "}\n"                                                                    # 9
    "message GetRequest { Item item = 1; message Page { Item first = 1; } }\n"  # 10
    "message Item {}\n"                                                      # 11
    "service Empty {}\n"                                                     # 12
)


def test_proto_service_members_and_type_references(tmp_path):
    # Every rpc of a service is a method of it, and every type it names (dotted, from the
    # root, streamed) a reference by its last segment from the rpc around it; an rpc the
    # parser could not take whole is no method, and its types are the service's references.
    # A nested message is no callable: a type naming it links to nothing.
    graph = _qov.analyze(write_tree(tmp_path, {"store.proto": PROTO_STORE}))
    assert sorted((c.qualified_name, c.kind, c.start_line, c.end_line) for c in graph.callables) == [
        ("acme.v1.Empty", "function", 12, 12),
        ("acme.v1.GetRequest", "function", 10, 10),
        ("acme.v1.Item", "function", 11, 11),
        ("acme.v1.Store", "function", 3, 9),
        ("acme.v1.Store.Get", "method", 5, 5),
        ("acme.v1.Store.List", "method", 8, 8),
        ("acme.v1.Store.Watch", "method", 6, 6),
    ]
    assert sorted((src["qualified_name"], dst["qualified_name"], e["site_line"], e["site_byte"])
                  for src, dst, e in edges(graph)) == [
        ("acme.v1.GetRequest", "acme.v1.Item", 10, 333),
        ("acme.v1.GetRequest", "acme.v1.Item", 10, 363),
        ("acme.v1.Store", "acme.v1.Item", 7, 230),
        ("acme.v1.Store", "acme.v1.Item", 7, 244),
        ("acme.v1.Store.Get", "acme.v1.GetRequest", 5, 114),
        ("acme.v1.Store.Get", "acme.v1.Item", 5, 144),
        ("acme.v1.Store.List", "acme.v1.GetRequest", 8, 263),
        ("acme.v1.Store.Watch", "acme.v1.GetRequest", 6, 173),
        ("acme.v1.Store.Watch", "acme.v1.Item", 6, 201),
    ]


def test_smithy_operation_links_through_its_namespace(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {
        "model/weather.smithy": SMITHY, "src/com/acme/AcmeWeatherHandler.java": JAVA_HANDLER}))
    shapes = {c.qualified_name: (c.start_line, c.signature_hint) for c in graph.callables if c.language == "smithy"}
    assert shapes == {
        "acme.weather#GetCity": (3, "operation GetCity"),
        "acme.weather#GetCityInput": (7, "structure GetCityInput"),
        "acme.weather#GetCityOutput": (8, "structure GetCityOutput"),
    }
    linked = {(src["qualified_name"], dst["qualified_name"]) for src, dst, _ in edges(graph, "descriptor-linker")}
    assert linked == {("acme.weather#GetCity", "com.acme.AcmeWeatherHandler.getCity")}
    refs = {(src["simple_name"], dst["simple_name"]) for src, dst, _ in edges(graph) if src["language"] == dst["language"] == "smithy"}
    assert refs == {("GetCity", "GetCityInput"), ("GetCity", "GetCityOutput")}


def test_smithy_strings_holding_a_double_slash(tmp_path):
    # Cut down from a cloud provider's trait models: a URL in a trait value read as a comment
    # lost the rest of the file.
    graph = _qov.analyze(write_tree(tmp_path, {"model/aws.api.smithy": (
        "$version: \"2.0\"\n"                                                # 1
        "namespace aws.api\n"                                                 # 2
        "/// Specifies an ARN template // for the resource.\n"                # 3
        "@externalDocumentation(\n"                                           # 4
        "    Reference: \"https://docs.aws.amazon.com/general/arns.html\"\n"   # 5
        ")\n"                                                                 # 6
        "@documentation(\"\"\"\n"                                                # 7
        "    See https://example.com/a//b \\\"q\\\" \" \\\n"                   # 8
        "    \"\"\")\n"                                                          # 9
        "structure arn {}\n"                                                  # 10
        "operation GetArn { input: arn }\n"                                   # 11
    )}))
    assert [f.parse_status for f in graph.files] == ["ok"]
    shapes = {c.qualified_name: c.start_line for c in graph.callables if c.language == "smithy"}
    assert shapes == {"aws.api#arn": 4, "aws.api#GetArn": 11}
    refs = {(src["simple_name"], dst["simple_name"]) for src, dst, _ in edges(graph)
            if src["language"] == dst["language"] == "smithy"}
    assert refs == {("GetArn", "arn")}


def test_graphql_schema_links_its_own_types_but_not_the_resolvers(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {"schema.graphql": GRAPHQL, "resolvers.js": JS_RESOLVERS}))
    types = {c.qualified_name: (c.start_line, c.signature_hint) for c in graph.callables if c.language == "graphql"}
    assert types == {"Query": (1, "type Query"), "User": (4, "type User")}
    assert edges(graph, "descriptor-linker") == []
    refs = {(src["qualified_name"], dst["qualified_name"]) for src, dst, _ in edges(graph)
            if src["language"] == dst["language"] == "graphql"}
    assert refs == {("Query", "User")}
