"""C, C++ and Objective-C trees through `analyze`: declarations in headers folded into their
definitions across files, calls through a base pointer reaching the overrides of a virtual
method, Objective-C methods and message sends, and the language a `.h` file is read as."""
import pytest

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


# Names and lines of C++ callables where macros the parser cannot expand stand in declaration
# heads, cut down from a formatting library's and two XML and key-value libraries' sources:
# (case, header text, every callable's (qualified name, kind, first line, last line), macros
# left out).
CPP_NAMES = [
    ("export macro between class and name, members defined in the body",
     "namespace tinyxml2 {\n"                                   # 1
     "class TINYXML2_LIB XMLNode : public Base {\n"             # 2
     " public:\n"                                               # 3
     "  const XMLNode* Parent() const { return _parent; }\n"    # 4
     "  void Put(int a, int b);\n"                              # 5
     " private:\n"                                              # 6
     "  XMLNode* _parent;\n"                                    # 7
     "};\n"                                                     # 8
     "}\n",
     {("tinyxml2::XMLNode::Parent", "method", 4, 4), ("tinyxml2::XMLNode::Put", "method", 5, 5)}),
    ("macros before a constructor and before a function template",
     "template <typename Char> struct write_int_data {\n"                       # 1
     "  unsigned size;\n"                                                       # 2
     "  FMT_CONSTEXPR write_int_data(int num_digits, unsigned prefix)\n"       # 3
     "      : size((prefix >> 24) + num_digits) {}\n"                          # 4
     "};\n"                                                                     # 5
     "template <typename It>\n"                                                 # 6
     "FMT_CONSTEXPR FMT_INLINE auto write_int_noinline(It out, int n) -> It {\n"  # 7
     "  return out;\n"                                                          # 8
     "}\n"                                                                      # 9
     "inline FMT_CONSTEXPR20 void adjust(int& precision, int exp10) {}\n",    # 10
     {("write_int_data::write_int_data", "constructor", 3, 4), ("write_int_noinline", "function", 7, 9),
      ("adjust", "function", 10, 10)}),
    ("a namespace macro alone on its line, a comment after it",
     "#include <cstdio>\n"                # 1
     "FMT_BEGIN_NAMESPACE\n"              # 2
     "\n"                                 # 3
     "// Formats.\n"                      # 4
     "int vformat(int x) {\n"             # 5
     "  return x;\n"                      # 6
     "}\n"                                # 7
     "FMT_END_NAMESPACE\n",
     {("vformat", "function", 5, 7)}),
    ("a friend declaration is no callable of its own; a namespace's function is no method",
     "namespace fmt {\n"                                  # 1
     "class buffer {\n"                                   # 2
     " public:\n"                                         # 3
     "  friend void swap(buffer& a, buffer& b);\n"        # 4
     "  void grow(int n);\n"                              # 5
     "};\n"                                               # 6
     "void swap(buffer& a, buffer& b) { a.grow(1); }\n"   # 7
     "}\n",
     {("fmt::buffer::grow", "method", 5, 5), ("fmt::swap", "function", 7, 7)}),
]


@pytest.mark.parametrize("case, header, expected", CPP_NAMES, ids=[c[0] for c in CPP_NAMES])
def test_cpp_names_behind_macros(tmp_path, case, header, expected):
    graph = _qov.analyze(write_tree(tmp_path, {"lib.hpp": header}))
    found = {(c.qualified_name, c.kind, c.start_line, c.end_line) for c in graph.callables
             if not c.synthetic and "macro" not in c.attributes}
    assert found == expected


TWO_CLEARS = (
    "class Slice { public: Slice(const char* d); void clear(); int size() const; };\n"
    "class Arena { public: void clear(); int size() const; };\n"
)

ITERATORS = {
    "iterator.h": "namespace leveldb {\nclass Iterator { public: virtual bool Valid() const = 0; };\n}\n",
    "skiplist.h": ("namespace leveldb {\ntemplate <typename Key> class SkipList {\n public:\n  void Insert(const Key& key);\n"
                   "  class Iterator { public: bool Valid() const; };\n};\n"
                   "template <typename Key> bool SkipList<Key>::Iterator::Valid() const { return true; }\n}\n"),
    "t.cc": ("#include \"iterator.h\"\n#include \"skiplist.h\"\nnamespace leveldb {\n"
             "bool Compare(Iterator* miter) {\n  return miter->Valid();\n}\n"
             "bool Walk(SkipList<int>* list) {\n  SkipList<int>::Iterator iter(list);\n  return iter.Valid();\n}\n}\n"),
}

# C++ calls on receivers of a declared type reach that type's methods (or its bases') only;
# a declared type the tree does not define reaches none of the tree. Cut down from a
# key-value store, an XML library and a formatting library: (case, files, caller, every
# callee of the caller).
CPP_RESOLUTION = [
    ("a data member of a standard type",
     {"f.h": TWO_CLEARS + "class Filter { std::string keys_; void Reset(); };\n",
      "f.cc": "#include \"f.h\"\nvoid Filter::Reset() { keys_.clear(); }\n"},
     "Filter::Reset", set()),
    ("a data member with a thread-safety annotation",
     {"f.h": ("class MemTable { public: void Unref(); };\nclass Version { public: void Unref(); };\n"
              "class DBImpl {\n public:\n  ~DBImpl();\n private:\n  MemTable* imm_ GUARDED_BY(mutex_);\n};\n"),
      "f.cc": "#include \"f.h\"\nDBImpl::~DBImpl() {\n  if (imm_ != nullptr) imm_->Unref();\n}\n"},
     "DBImpl::~DBImpl", {"MemTable::Unref"}),
    ("a data member of a nested class defined out of line",
     {"set.h": ("class Elem { public: void clear(); };\nclass RE2 { public: class Set; };\n"
                "class RE2::Set {\n public:\n  bool Compile();\n private:\n  std::vector<Elem> elem_;\n};\n"),
      "set.cc": "#include \"set.h\"\nbool RE2::Set::Compile() {\n  elem_.clear();\n  return true;\n}\n"},
     "RE2::Set::Compile", set()),
    ("a data member declared in a base class",
     {"f.h": TWO_CLEARS + "class Base { protected: Slice buf_; };\nclass Reader : public Base { void Reset(); };\n",
      "f.cc": "#include \"f.h\"\nvoid Reader::Reset() { buf_.clear(); }\n"},
     "Reader::Reset", {"Slice::clear"}),
    ("a local of a lower-case class declared with constructor arguments",
     {"f.h": ("class utf8_to_utf16 { public: explicit utf8_to_utf16(const char* s); int size() const; };\n"
              "class memory_buffer { public: int size() const; };\n"),
      "f.cc": "#include \"f.h\"\nint count(const char* unit) {\n  utf8_to_utf16 u(unit);\n  return u.size();\n}\n"},
     "count", {"utf8_to_utf16::size"}),
    ("an auto local initialised by a class template's constructor call",
     {"f.h": ("template <typename Char> class tm_writer { public: tm_writer(Char c); void on_abbr_weekday(); };\n"
              "class null_chrono_spec_handler { public: void on_abbr_weekday(); };\n"),
      "f.cc": "#include \"f.h\"\nvoid format(char c) {\n  auto w = tm_writer<char>(c);\n  w.on_abbr_weekday();\n}\n"},
     "format", {"tm_writer::tm_writer", "tm_writer::on_abbr_weekday"}),
    ("a parameter of a standard type",
     {"f.h": TWO_CLEARS + "class Tree { void AssignIds(std::vector<std::string>* atom_vec); };\n",
      "f.cc": "#include \"f.h\"\nvoid Tree::AssignIds(std::vector<std::string>* atom_vec) {\n  atom_vec->clear();\n}\n"},
     "Tree::AssignIds", set()),
    ("a local of a standard type",
     {"f.h": TWO_CLEARS, "f.cc": "#include \"f.h\"\n#include <string>\nvoid Reset() {\n  std::string s;\n  s.clear();\n}\n"},
     "Reset", set()),
    ("a template called with its arguments written",
     {"f.h": ("namespace detail {\ntemplate <typename Char, typename It> It copy_str_noinline(It b, It e, It out);\n}\n"
              "template <typename Char, typename It> It write_bytes(It out) {\n"
              "  return detail::copy_str_noinline<Char>(out, out, out);\n}\n"),
      "f.cc": "#include \"f.h\"\nnamespace detail {\ntemplate <typename Char, typename It> It copy_str_noinline(It b, It e, It out) { return out; }\n}\n"},
     "write_bytes", {"detail::copy_str_noinline"}),
    ("a test fixture's helpers called bare in its tests",
     {"db.h": "namespace leveldb {\nclass DB { public: void Put(const char* k, const char* v); };\n"
              "class WriteBatch { public: void Put(const char* k, const char* v); };\n}\n",
      "db_test.cc": ("#include \"db.h\"\nnamespace leveldb {\nclass DBTest {\n public:\n"
                     "  void Put(const char* k, const char* v);\n};\n"
                     "TEST_F(DBTest, Empty) {\n  Put(\"foo\", \"v1\");\n}\n}\n"),
      "db_test_util.cc": "#include \"db.h\"\nnamespace leveldb {\nvoid DBTest::Put(const char* k, const char* v) {}\n}\n"},
     "leveldb::DBTest::TEST_F", {"leveldb::DBTest::Put"}),
    ("a chain of calls, each typed by its method's declared result",
     {"xml.h": ("class XMLElement;\n"
                "class XMLNode { public: XMLElement* FirstChildElement(const char* n = 0);\n"
                "  const XMLElement* FirstChildElement(const char* n = 0) const; XMLNode* Parent(); };\n"
                "class XMLElement : public XMLNode { public: int IntText() const; };\n"
                "class XMLHandle { public: XMLHandle FirstChildElement(const char* n = 0); int IntText() const; };\n"
                "class XMLDocument : public XMLNode { public: XMLElement* RootElement(); };\n"),
      "xml.cc": "#include \"xml.h\"\nconst XMLElement* XMLNode::FirstChildElement(const char* n) const { return 0; }\n",
      "t.cc": ("#include \"xml.h\"\nint run() {\n  XMLDocument doc;\n"
               "  return doc.FirstChildElement(\"a.b\")->FirstChildElement(\"c\")->IntText() +\n"
               "         doc.RootElement()->Parent()->FirstChildElement()->IntText();\n}\n")},
     "run", {"XMLNode::FirstChildElement", "XMLElement::IntText", "XMLDocument::RootElement", "XMLNode::Parent"}),
    ("a nested class's value",
     ITERATORS, "leveldb::Walk", {"leveldb::SkipList<Key>::Iterator::Valid"}),
    ("a namespace's class named as a nested one is",
     ITERATORS, "leveldb::Compare", {"leveldb::Iterator::Valid"}),
]


@pytest.mark.parametrize("case, files, caller, callees", CPP_RESOLUTION, ids=[c[0] for c in CPP_RESOLUTION])
def test_cpp_resolution(tmp_path, case, files, caller, callees):
    graph = _qov.analyze(write_tree(tmp_path, files))
    assert {dst for src, dst in edge_set(graph, via="direct") if src == caller} == callees


# C++ overloads chosen by the count and the types of a call's arguments (literals, declared
# locals, parameters and data members, `&x`, a method's declared result), cut down from an
# XML library and a key-value store: (case, files, caller, every edge of the caller as its
# call's line and its callee's signature).
XML_PRINTER = (
    "#include <cstdint>\n"
    "class XMLPrinter {\n public:\n"
    "  void PushAttribute(const char* name, const char* value);\n"
    "  void PushAttribute(const char* name, int value);\n"
    "  void PushAttribute(const char* name, unsigned value);\n"
    "  void PushAttribute(const char* name, int64_t value);\n"
    "  void PushAttribute(const char* name, bool value);\n"
    "  void PushAttribute(const char* name, double value);\n"
    "};\n"
    "class XMLElement {\n public:\n"
    "  bool BoolAttribute(const char* name) const;\n"
    "  int QueryAttribute(const char* name, int* value) const;\n"
    "  int QueryAttribute(const char* name, double* value) const;\n"
    "  int QueryAttribute(const char* name, const char** value) const;\n"
    "};\n"
)
XML_TESTS = (
    "enum XMLError { XML_SUCCESS, XML_NO_ATTRIBUTE };\n"
    "class XMLDocument {\n public:\n  bool Error() const;\n  XMLError ErrorID() const;\n  const char* Value() const;\n"
    "  XMLError Parse(const char* xml);\n private:\n  void Parse();\n};\n"
    "bool XMLTest(const char* what, const char* expected, const char* found, bool echo = true) { return true; }\n"
    "bool XMLTest(const char* what, XMLError expected, XMLError found, bool echo = true) { return true; }\n"
    "bool XMLTest(const char* what, bool expected, bool found, bool echo = true) {\n"
    "  return XMLTest(what, expected ? \"true\" : \"false\", found ? \"true\" : \"false\", echo);\n}\n"
    "template <class T> bool XMLTest(const char* what, T expected, T found, bool echo = true) { return true; }\n"
)
SLICE = (
    "#include <string>\nnamespace leveldb {\nclass Slice {\n public:\n"
    "  Slice() : data_(\"\"), size_(0) {}\n"
    "  Slice(const char* d, size_t n) : data_(d), size_(n) {}\n"
    "  Slice(const std::string& s) : data_(s.data()), size_(s.size()) {}\n"
    "  Slice(const char* s) : data_(s), size_(0) {}\n"
    "  Slice(const Slice&) = default;\n"
    " private:\n  const char* data_;\n  size_t size_;\n};\n}\n"
)
CPP_OVERLOADS = [
    ("literals and declared values pick among a printer's overloads",
     {"p.h": XML_PRINTER,
      "p.cc": ("#include \"p.h\"\nclass Writer {\n  int64_t big_;\n"
               "  void Write(XMLPrinter* p, double ratio, const XMLElement* e) {\n"
               "    unsigned count = 3;\n"
               "    p->PushAttribute(\"a\", 1);\n"
               "    p->PushAttribute(\"b\", \"text\");\n"
               "    p->PushAttribute(\"c\", count);\n"
               "    p->PushAttribute(\"d\", ratio);\n"
               "    p->PushAttribute(\"e\", big_);\n"
               "    p->PushAttribute(\"f\", e->BoolAttribute(\"x\"));\n"
               "  }\n};\n")},
     "Writer::Write",
     {('p->PushAttribute("a", 1);', "void PushAttribute(const char* name, int value);"),
      ('p->PushAttribute("b", "text");', "void PushAttribute(const char* name, const char* value);"),
      ('p->PushAttribute("c", count);', "void PushAttribute(const char* name, unsigned value);"),
      ('p->PushAttribute("d", ratio);', "void PushAttribute(const char* name, double value);"),
      ('p->PushAttribute("e", big_);', "void PushAttribute(const char* name, int64_t value);"),
      ('p->PushAttribute("f", e->BoolAttribute("x"));', "void PushAttribute(const char* name, bool value);"),
      ('p->PushAttribute("f", e->BoolAttribute("x"));', "bool BoolAttribute(const char* name) const;")}),
    ("the address of a declared local picks the pointer overload",
     {"p.h": XML_PRINTER,
      "p.cc": ("#include \"p.h\"\nint Read(const XMLElement* e) {\n  double d = 0;\n  const char* s = nullptr;\n"
               "  int n = e->QueryAttribute(\"d\", &d);\n  return n + e->QueryAttribute(\"s\", &s);\n}\n")},
     "Read",
     {('int n = e->QueryAttribute("d", &d);', "int QueryAttribute(const char* name, double* value) const;"),
      ('return n + e->QueryAttribute("s", &s);', "int QueryAttribute(const char* name, const char** value) const;")}),
    ("a template takes what no plain overload takes exactly",
     {"t.cc": XML_TESTS + ("int main() {\n  XMLDocument doc;\n  int found = 7;\n"
                           "  XMLTest(\"error\", true, doc.Error());\n"
                           "  XMLTest(\"int\", 0x2020, found);\n"
                           "  XMLTest(\"text\", \"a\", doc.Value());\n"
                           "  XMLTest(\"id\", XML_SUCCESS, doc.ErrorID());\n"
                           "  XMLTest(\"parse\", XML_SUCCESS, doc.Parse(\"<a/>\"));\n"
                           "  return 0;\n}\n")},
     "main",
     {('XMLTest("error", true, doc.Error());', "bool XMLTest(const char* what, bool expected, bool found, bool echo = true)"),
      ('XMLTest("error", true, doc.Error());', "bool Error() const;"),
      ('XMLTest("int", 0x2020, found);', "bool XMLTest(const char* what, T expected, T found, bool echo = true)"),
      ('XMLTest("text", "a", doc.Value());',
       "bool XMLTest(const char* what, const char* expected, const char* found, bool echo = true)"),
      ('XMLTest("text", "a", doc.Value());', "const char* Value() const;"),
      ('XMLTest("id", XML_SUCCESS, doc.ErrorID());',
       "bool XMLTest(const char* what, XMLError expected, XMLError found, bool echo = true)"),
      ('XMLTest("id", XML_SUCCESS, doc.ErrorID());', "XMLError ErrorID() const;"),
      ('XMLTest("parse", XML_SUCCESS, doc.Parse("<a/>"));',
       "bool XMLTest(const char* what, XMLError expected, XMLError found, bool echo = true)"),
      ('XMLTest("parse", XML_SUCCESS, doc.Parse("<a/>"));', "XMLError Parse(const char* xml);")}),
    ("a header's class constructed in another file, never by its copy constructor from a string",
     {"slice.h": SLICE,
      "bench.cc": ("#include \"slice.h\"\nnamespace leveldb {\n"
                   "void Run(const char* buf, size_t n, const std::string& name) {\n"
                   "  Slice open = Slice(\"open\");\n  Slice s(buf, n);\n  Slice t{name};\n"
                   "  Slice rest = Slice(buf + 1);\n}\n}\n")},
     "leveldb::Run",
     {('Slice open = Slice("open");', "Slice(const char* s)"), ("Slice s(buf, n);", "Slice(const char* d, size_t n)"),
      ("Slice t{name};", "Slice(const std::string& s)"), ("Slice rest = Slice(buf + 1);", "Slice(const char* s)")}),
    ("a const object runs the const twin of a method, another the non-const one",
     {"x.h": ("class XMLElement;\nclass XMLNode {\n public:\n"
              "  XMLElement* FirstChildElement(const char* name = 0);\n"
              "  const XMLElement* FirstChildElement(const char* name = 0) const;\n"
              "  const XMLNode* FirstChild() const { return 0; }\n  XMLNode* FirstChild() { return 0; }\n"
              "  bool Accept() const;\n};\n"
              "class XMLElement : public XMLNode { public: int IntText() const { return 0; } };\n"
              "class XMLDocument : public XMLNode { public: void Clear() {} };\n"),
      "x.cc": ("#include \"x.h\"\n"
               "XMLElement* XMLNode::FirstChildElement(const char* name) { return 0; }\n"
               "const XMLElement* XMLNode::FirstChildElement(const char* name) const { return 0; }\n"
               "bool XMLNode::Accept() const {\n"
               "  for (const XMLNode* node = FirstChild(); node; node = node->FirstChild()) {}\n  return true;\n}\n"
               "int run() {\n  XMLDocument doc;\n  const XMLDocument& cdoc = doc;\n"
               "  const XMLElement* point = cdoc.FirstChildElement(\"a\");\n"
               "  XMLElement* root = doc.FirstChildElement(\"b\");\n"
               "  root->FirstChildElement(\"c\");\n  point->FirstChildElement(\"d\");\n  return 0;\n}\n")},
     "run",
     {('const XMLElement* point = cdoc.FirstChildElement("a");',
       "const XMLElement* XMLNode::FirstChildElement(const char* name) const"),
      ('XMLElement* root = doc.FirstChildElement("b");', "XMLElement* XMLNode::FirstChildElement(const char* name)"),
      ('root->FirstChildElement("c");', "XMLElement* XMLNode::FirstChildElement(const char* name)"),
      ('point->FirstChildElement("d");', "const XMLElement* XMLNode::FirstChildElement(const char* name) const")}),
    ("this in a const member function is const",
     {"x.h": ("class XMLNode {\n public:\n"
              "  const XMLNode* FirstChild() const { return 0; }\n  XMLNode* FirstChild() { return 0; }\n"
              "  bool Accept() const;\n};\n"),
      "x.cc": ("#include \"x.h\"\nbool XMLNode::Accept() const {\n"
               "  for (const XMLNode* node = FirstChild(); node; node = node->FirstChild()) {}\n  return true;\n}\n")},
     "XMLNode::Accept",
     {("for (const XMLNode* node = FirstChild(); node; node = node->FirstChild()) {}",
       "const XMLNode* FirstChild() const")}),
    ("an array of pointers made by new runs no constructor",
     {"a.cc": ("namespace re2 {\nclass RE2 { public: class Arg { public: Arg() : Arg(nullptr) {} Arg(int* p) {} }; };\n"
               "void Run(int n) {\n  const RE2::Arg** argptr = new const RE2::Arg*[n];\n"
               "  RE2::Arg* one = new RE2::Arg;\n}\n}\n")},
     "re2::Run", {("RE2::Arg* one = new RE2::Arg;", "Arg()")}),
    ("a variable made with constructor arguments runs the constructor, not a macro of the class's name",
     {"mutex.h": ("namespace re2 {\nclass Mutex { public: void Lock(); };\n"
                  "class MutexLock {\n public:\n  explicit MutexLock(Mutex* mu) : mu_(mu) { mu_->Lock(); }\n"
                  " private:\n  Mutex* const mu_;\n};\n"
                  "#define MutexLock(x) static_assert(false, \"MutexLock declaration missing variable name\")\n}\n"),
      "dfa.cc": ("#include \"mutex.h\"\nnamespace re2 {\nclass DFA {\n public:\n  void Search();\n"
                 " private:\n  Mutex mutex_;\n};\nvoid DFA::Search() {\n  MutexLock l(&mutex_);\n}\n}\n")},
     "re2::DFA::Search", {("MutexLock l(&mutex_);", "explicit MutexLock(Mutex* mu)")}),
    ("a member defined out of line takes the defaults its class declares; a deleted one takes nothing",
     {"cache.h": ("class Table;\nclass Comparator;\nclass Iterator;\n"
                  "class TableCache {\n public:\n"
                  "  Iterator* NewIterator(int options, int number, int size, Table** tableptr = nullptr);\n};\n"
                  "class MemTable {\n public:\n  explicit MemTable(const Comparator& c);\n"
                  "  MemTable(const MemTable&) = delete;\n};\n"),
      "cache.cc": ("#include \"cache.h\"\n"
                   "Iterator* TableCache::NewIterator(int options, int number, int size, Table** tableptr) { return 0; }\n"
                   "MemTable::MemTable(const Comparator& c) {}\n"),
      "use.cc": ("#include \"cache.h\"\nIterator* Open(TableCache* cache, const Comparator& cmp) {\n"
                 "  MemTable* mem = new MemTable(cmp);\n  return cache->NewIterator(1, 2, 3);\n}\n")},
     "Open",
     {("MemTable* mem = new MemTable(cmp);", "MemTable::MemTable(const Comparator& c)"),
      ("return cache->NewIterator(1, 2, 3);",
       "Iterator* TableCache::NewIterator(int options, int number, int size, Table** tableptr)")}),
]


@pytest.mark.parametrize("case, files, caller, callees", CPP_OVERLOADS, ids=[c[0] for c in CPP_OVERLOADS])
def test_cpp_overloads_by_arguments(tmp_path, case, files, caller, callees):
    graph = _qov.analyze(write_tree(tmp_path, files))
    by_id = {c.id: c for c in graph.callables}
    paths = {f.id: f.path for f in graph.files}
    found = set()
    for e in graph.edges:
        src = by_id[e.src]
        if e.via == "direct" and src.qualified_name == caller:
            path = paths[src.file]
            lines = (path if path.is_absolute() else tmp_path / path).read_text().splitlines()
            found.add((lines[e.site_line - 1].strip(), by_id[e.dst].signature_hint))
    assert found == callees
