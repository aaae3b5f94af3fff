"""C, C++ and Objective-C trees through `analyze`: declarations in headers folded into their
definitions across files, calls through a base pointer reaching the overrides of a virtual
method, Objective-C methods and message sends, and the language a `.h` file is read as."""
import _qov
from trees import write_tree


def names_by_id(graph):
    return {c.id: c.qualified_name for c in graph.callables}


def edge_set(graph, via=None):
    by_id = names_by_id(graph)
    return {(by_id[e.src], by_id[e.dst]) for e in graph.edges if via is None or e.via == via}


def test_header_prototype_becomes_its_definition_across_files(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {
        "include/math.h": "#ifndef MATH_H\n#define MATH_H\nint add(int a, int b);\nchar *label(void);\n#endif\n",
        "src/math.c": "#include \"math.h\"\nint add(int x, int y) { return x + y; }\nchar *label(void) { return 0; }\n",
        "src/main.c": "#include \"math.h\"\nint main(void) {\n  label();\n  return add(1, 2);\n}\n",
    }))
    files = {f.id: f.path.name for f in graph.files}
    # One callable per function: the header's prototypes are folded into the definitions.
    assert sorted((c.qualified_name, files[c.file]) for c in graph.callables if not c.synthetic) == [
        ("add", "math.c"), ("label", "math.c"), ("main", "main.c")]
    edges = edge_set(graph)
    assert ("main", "add") in edges
    assert ("main", "label") in edges


def test_a_c_header_with_cplusplus_guards(tmp_path):
    # Cut down from a parsing runtime's C headers: `extern "C" {` and its `}` each alone in
    # an `#ifdef __cplusplus` block left every such header a parse error from the brace on.
    graph = _qov.analyze(write_tree(tmp_path, {
        "src/alloc.h": (
            "#ifndef TREE_SITTER_ALLOC_H_\n"                                       # 1
            "#define TREE_SITTER_ALLOC_H_\n"                                       # 2
            "#ifdef __cplusplus\n"                                                 # 3
            "extern \"C\" {\n"                                                     # 4
            "#endif\n"                                                             # 5
            "#include <stdlib.h>\n"                                                # 6
            "void *ts_current_malloc(size_t size);\n"                              # 7
            "static inline void *ts_malloc(size_t size) {\n"                       # 8
            "  return ts_current_malloc(size);\n"                                  # 9
            "}\n"                                                                  # 10
            "#ifdef __cplusplus\n"                                                 # 11
            "}  // extern \"C\"\n"                                                 # 12
            "#endif\n"                                                             # 13
            "#endif\n"                                                             # 14
        ),
        "src/alloc.c": (
            "#include \"alloc.h\"\n"
            "void *ts_current_malloc(size_t size) { return malloc(size); }\n"
            "void *grow(size_t n) { return ts_malloc(n * 2); }\n"
        ),
    }))
    assert {f.path.name: (f.language, f.parse_status) for f in graph.files} == {
        "alloc.h": ("c", "ok"), "alloc.c": ("c", "ok")}
    files = {f.id: f.path.name for f in graph.files}
    found = {(c.qualified_name, files[c.file], c.start_line, c.end_line) for c in graph.callables if not c.synthetic}
    assert ("ts_malloc", "alloc.h", 8, 10) in found
    edges = edge_set(graph)
    assert {("grow", "ts_malloc"), ("ts_malloc", "ts_current_malloc")} <= edges


CPP_TREE = {
    "shape.hpp": (
        "class Shape {\n"
        " public:\n"
        "  virtual double area() const;\n"
        "  virtual ~Shape();\n"
        "};\n"
        "class Circle : public Shape { public: double area() const override; };\n"
        "class Square : public Shape { public: double area() const override; };\n"
    ),
    "shape.cpp": (
        "#include \"shape.hpp\"\n"
        "double Shape::area() const { return 0; }\n"
        "Shape::~Shape() {}\n"
        "double Circle::area() const { return 3.14; }\n"
        "double Square::area() const { return 1; }\n"
    ),
    "main.cpp": (
        "#include \"shape.hpp\"\n"
        "double total(Shape* s) {\n"
        "  return s->area();\n"
        "}\n"
    ),
}


def test_virtual_call_through_a_base_pointer_reaches_the_overrides(tmp_path):
    root = write_tree(tmp_path, CPP_TREE)
    plain = _qov.analyze(root)
    names = sorted(c.qualified_name for c in plain.callables if not c.synthetic)
    assert names == ["Circle::area", "Shape::area", "Shape::~Shape", "Square::area", "total"]
    by_name = {c.qualified_name: c for c in plain.callables}
    # The out-of-class definition took the tag of its in-class declaration.
    assert "virtual" in by_name["Shape::area"].attributes
    assert not edge_set(plain, "dynamic")

    dynamic = _qov.analyze(root, dynamic_dispatch=True)
    assert ("total", "Shape::area") in edge_set(dynamic)
    assert edge_set(dynamic, "dynamic") == {("total", "Circle::area"), ("total", "Square::area")}
    virtual = [e for e in dynamic.edges if e.via == "dynamic"]
    assert {e.confidence for e in virtual} == {"low"}
    assert {e.site_line for e in virtual} == {3}


def test_a_smart_pointer_parameter_types_its_calls(tmp_path):
    # `std::shared_ptr<Car>& c` declares c a Car: the "::" of the path is no name-colon-type.
    graph = _qov.analyze(write_tree(tmp_path, {
        "garage.cpp": (
            "#include <memory>\n"
            "class Car { public: void drive() {} };\n"
            "class Boat { public: void drive() {} };\n"
            "void park(const std::shared_ptr<Car>& c) {\n"
            "  c->drive();\n"
            "}\n"
        ),
    }))
    assert {(src, dst) for src, dst in edge_set(graph) if src == "park"} == {("park", "Car::drive")}


def test_objective_c_methods_and_message_sends(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {
        "Store.m": (
            "#import <Foundation/Foundation.h>\n"
            "@interface Store : NSObject\n"
            "- (void)insert:(id)x atIndex:(int)i;\n"
            "@end\n"
            "@implementation Store\n"
            "+ (instancetype)shared { return nil; }\n"
            "- (id)init { return self; }\n"
            "- (void)insert:(id)x atIndex:(int)i { }\n"
            "- (void)reload { [self insert:nil atIndex:1]; }\n"
            "@end\n"
        ),
    }))
    got = {c.qualified_name: (c.language, c.kind, c.start_line) for c in graph.callables if not c.synthetic}
    assert got == {
        "Store::shared": ("objc", "method", 6),
        "Store::init": ("objc", "constructor", 7),
        "Store::insert:atIndex:": ("objc", "method", 8),
        "Store::reload": ("objc", "method", 9),
    }
    assert ("Store::reload", "Store::insert:atIndex:") in edge_set(graph)


def test_a_header_is_read_as_c_or_cpp(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {
        "plain/api.h": "int open_file(const char *path);\n",
        "content/api.h": "#include <vector>\nclass Api { public: void run(); };\n",
        "sibling/api.h": "struct Api { void run(); };\n",
        "sibling/api.cpp": "#include \"api.h\"\nvoid Api::run() {}\n",
    }))
    langs = {f.path.parent.name: (f.language, f.detected_via) for f in graph.files if f.path.name == "api.h"}
    assert langs == {
        "plain": ("c", "header-heuristic:c"),
        "content": ("cpp", "header-content:cpp"),
        "sibling": ("cpp", "header-heuristic:cpp"),
    }
    files = {f.id: f.path for f in graph.files}
    found = sorted((c.qualified_name, files[c.file].parent.name + "/" + files[c.file].name)
                   for c in graph.callables if not c.synthetic)
    # The lone C prototype stays a node; both C++ headers declare Api::run, and both
    # declarations fold into the one definition in sibling/api.cpp.
    assert found == [("Api::run", "sibling/api.cpp"), ("open_file", "plain/api.h")]


def test_an_export_macro_is_no_part_of_a_name(tmp_path):
    # Cut down from a test framework's headers: an export macro before the return type, and
    # between `class` and the class name.
    graph = _qov.analyze(write_tree(tmp_path, {
        "include/api.h": (
            "#define API_ __attribute__((visibility(\"default\")))\n"
            "namespace testing {\n"
            "API_ std::string AppendUserMessage(const std::string& gtest_msg,\n"
            "                                   const Message& user_msg);\n"
            "API_ std::string\n"
            "Describe(int n);\n"
            "class API_ UnitTest {\n"
            " public:\n"
            "  API_ std::string Append(const std::string& a);\n"
            "  static API_ int Count();\n"
            "};\n"
            "}  // namespace testing\n"
        ),
        "src/api.cc": (
            "#include \"api.h\"\n"
            "namespace testing {\n"
            "std::string AppendUserMessage(const std::string& gtest_msg, const Message& user_msg) {\n"
            "  return Describe(1);\n"
            "}\n"
            "std::string Describe(int n) { return \"\"; }\n"
            "std::string UnitTest::Append(const std::string& a) { return a; }\n"
            "}  // namespace testing\n"
        ),
    }))
    files = {f.id: f.path.name for f in graph.files}
    found = sorted((c.qualified_name, files[c.file]) for c in graph.callables if not c.synthetic)
    # The declarations of the defined functions fold into their definitions.
    assert found == [("testing::AppendUserMessage", "api.cc"), ("testing::Describe", "api.cc"),
                     ("testing::UnitTest::Append", "api.cc"), ("testing::UnitTest::Count", "api.h")]
    assert ("testing::AppendUserMessage", "testing::Describe") in edge_set(graph)


def test_comments_in_a_parameter_list_and_macro_ends(tmp_path):
    # Cut down from a hashing library: parameters commented on their own lines.
    graph = _qov.analyze(write_tree(tmp_path, {
        "hash.h": (
            "#define ROTL(x, r) \\\n"                                    # 1
            "  (((x) << (r)) | ((x) >> (64 - (r))))\n"                  # 2
            "#define ROTR(x, r) (((x) >> (r)) | ((x) << (64 - (r))))\n"  # 3
            "unsigned long hash64(const void* data, unsigned long len, unsigned long seed);\n"
            "unsigned long mix(unsigned long a, unsigned long b);\n"
            "int scan(const char* s);\n"
        ),
        "hash.c": (
            "#include \"hash.h\"\n"
            "unsigned long hash64(const void* data,  // the bytes\n"
            "                     unsigned long len,  /* their count (<= 2^32) */\n"
            "                     unsigned long seed) {\n"
            "  return mix(len, seed);\n"
            "}\n"
            "unsigned long mix(unsigned long a, /* { not a body } */ unsigned long b) { return ROTL(a, 3) ^ b; }\n"
            "int scan(const char* s /* = \"//\" */) { return s[0] == '/'; }\n"
        ),
        "main.c": "#include \"hash.h\"\nint main(void) { return (int)hash64(0, 0, 1); }\n",
    }))
    files = {f.id: f.path.name for f in graph.files}
    found = {c.qualified_name: (files[c.file], c.start_line, c.end_line) for c in graph.callables if not c.synthetic}
    assert found == {"hash64": ("hash.c", 2, 6), "mix": ("hash.c", 7, 7), "scan": ("hash.c", 8, 8),
                     "main": ("main.c", 2, 2), "ROTL": ("hash.h", 1, 2), "ROTR": ("hash.h", 3, 3)}
    edges = edge_set(graph)
    assert {("main", "hash64"), ("hash64", "mix")} <= edges
    sig = {c.qualified_name: c.signature_hint for c in graph.callables}
    assert sig["hash64"] == "unsigned long hash64(const void* data, unsigned long len, unsigned long seed)"
