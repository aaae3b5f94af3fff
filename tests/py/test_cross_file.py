"""Cross-file resolution through `analyze`: calls that reach callables of other Python files
through from-imports, module aliases, relative imports, a package's re-exports and base
classes, the fan-out of calls on untyped receivers, and the records of the calls that stay
unresolved with their reasons."""
import json
from pathlib import Path

import pytest

import _qov
from trees import write_tree

TREE = {
    "pkg/__init__.py": "from .core import compute\n",
    "pkg/core.py": (
        "def compute(x):\n"                    # 1
        "    return x\n"                       # 2
        "def helper(x):\n"                     # 3
        "    return x\n"                       # 4
        "class Base:\n"                        # 5
        "    def __init__(self):\n"            # 6
        "        pass\n"                       # 7
        "    def greet(self):\n"               # 8
        "        return 1\n"                   # 9
        "    def save(self):\n"                # 10
        "        return 2\n"                   # 11
        "class Plain:\n"                       # 12
        "    def ping(self):\n"                # 13
        "        return 3\n"                   # 14
    ),
    "pkg/util.py": (
        "from .core import helper\n"           # 1
        "from . import core\n"                 # 2
        "def run():\n"                         # 3
        "    helper(1)\n"                      # 4
        "    core.compute(2)\n"                # 5
    ),
    "app.py": (
        "import pkg.core as pc\n"              # 1
        "from pkg import compute\n"            # 2
        "from pkg.core import Base, Plain\n"   # 3
        "from pkg.util import run\n"           # 4
        "class Child(Base):\n"                 # 5
        "    def save(self):\n"                # 6
        "        super().save()\n"             # 7
        "        return self.greet()\n"        # 8
        "def main():\n"                        # 9
        "    compute(1)\n"                     # 10
        "    pc.helper(2)\n"                   # 11
        "    run()\n"                          # 12
        "    c = Child()\n"                    # 13
        "    c.greet()\n"                      # 14
        "    missing.thing()\n"                # 15
        "    Plain()\n"                        # 16
        "def store(obj):\n"                    # 17
        "    obj.save()\n"                     # 18
        "class Cache(dict):\n"                 # 19
        "    def update(self):\n"              # 20
        "        super().update()\n"           # 21
    ),
}

# src, dst, confidence, line: every cross-file edge, in the order the pass makes them (file
# order, then site order).
CROSS_FILE = [
    ("app.Child.save", "pkg.core.Base.save", "medium", 7),     # super(): the base's method, not its own
    ("app.Child.save", "pkg.core.Base.greet", "medium", 8),    # self.greet(): inherited from Base
    ("app.main", "pkg.core.compute", "high", 10),              # re-exported by pkg/__init__.py
    ("app.main", "pkg.core.helper", "high", 11),               # import pkg.core as pc; pc.helper()
    ("app.main", "pkg.util.run", "high", 12),                  # from pkg.util import run
    ("app.main", "pkg.core.Base.__init__", "medium", 13),      # Child() runs its base's constructor
    ("app.main", "pkg.core.Base.greet", "medium", 14),         # c: Child, greet inherited from Base
    ("app.store", "app.Child.save", "medium", 18),             # an untyped receiver fans out to
    ("app.store", "pkg.core.Base.save", "medium", 18),         # every save, in graph order
    ("pkg.util.run", "pkg.core.helper", "high", 4),            # from .core import helper
    ("pkg.util.run", "pkg.core.compute", "medium", 5),         # from . import core; core.compute()
]


def analyze(tmp_path, **options):
    return _qov.analyze(write_tree(tmp_path, TREE), **options)


def cross_file_rows(graph):
    """(src, dst, confidence, line) of every cross-file edge, from the graph document."""
    names = {c.qualified_name: c for c in graph.callables}
    by_text = {json_id(c): name for name, c in names.items()}
    doc = json.loads(graph.to_json())
    assert all(e["via"] == {"kind": "direct"} for e in doc["edges"] if e["resolver"] == "cross-file:imports")
    return [(by_text[e["src"]], by_text[e["dst"]], e["confidence"], e["site_line"])
            for e in doc["edges"] if e["resolver"] == "cross-file:imports"]


def json_id(callable_):
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    n, out = callable_.id, ""
    while True:
        n, r = divmod(n, 36)
        out = digits[r] + out
        if n == 0:
            return "C" + out


CROSS_FILE_STAGES = ("candidates-in-other-files", "fanout-cap-exceeded", "class-without-explicit-init",
                     "super-base-out-of-graph")


def cross_file_records(graph):
    """(name, receiver, stage, count, line) of the unresolved records the cross-file pass adds."""
    doc = json.loads(graph.to_json())
    return [(u["name"], u.get("receiver_hint", ""), u["reason"]["stage"],
             u["reason"].get("detail", {}).get("candidates"), u["site_line"])
            for u in doc["unresolved"] if u["reason"]["stage"] in CROSS_FILE_STAGES]


def test_python_calls_across_files(tmp_path):
    graph = analyze(tmp_path)
    assert cross_file_rows(graph) == CROSS_FILE
    # The count is of edges between two files: the fan-out edge within app.py is not one.
    assert graph.metrics.cross_file_edges == len(CROSS_FILE) - 1


def test_records_of_calls_that_stay_unresolved(tmp_path):
    # Plain has no constructor of its own; dict is not in the graph.
    assert cross_file_records(analyze(tmp_path)) == [
        ("Plain", "", "class-without-explicit-init", None, 16),
        ("update", "super()", "super-base-out-of-graph", None, 21),
    ]


def test_fanout_cap(tmp_path):
    # With a cap of one, obj.save() has two candidates: no edge, the count in its record.
    graph = analyze(tmp_path, fanout_cap=1)
    rows = cross_file_rows(graph)
    assert ("app.store", "pkg.core.Base.save", "medium", 18) not in rows
    assert ("save", "obj", "fanout-cap-exceeded", 2, 18) in cross_file_records(graph)


def test_same_edges_whatever_the_worker_count(tmp_path):
    runs = [analyze(tmp_path, jobs=n) for n in (1, 2, 8)]
    docs = [json.loads(g.to_json()) for g in runs]
    edges = [d["edges"] for d in docs]
    unresolved = [d["unresolved"] for d in docs]
    assert edges[0] == edges[1] == edges[2]
    assert unresolved[0] == unresolved[1] == unresolved[2]
    assert any(e["resolver"] == "cross-file:imports" for e in edges[0])


# Go: a package is the files of one directory. A bare call names a function of the caller's
# own package (or a builtin), never a method; a call through an import name reaches only that
# package, and only its exported names; a call on a value reaches only methods, typed by the
# receiver and parameter declarations whatever the variable's name.
GO_TREE = {
    "app/app.go": (
        "package app\n"                                      # 1
        "\n"
        "import (\n"
        "\t\"bufio\"\n"
        "\t\"os\"\n"                                         # 5
        "\n"
        "\t\"example.com/m/util\"\n"
        ")\n"
        "\n"
        "type anyDirs []string\n"                            # 10
        "\n"
        "func (d anyDirs) len() int { return len(d) }\n"    # 12: the builtin, not the method
        "\n"
        "type Stack[T any] struct{ items []T }\n"
        "\n"                                                 # 15
        "func (s *Stack[T]) Push(v T) { s.items = append(s.items, v) }\n"
        "\n"
        "type Queue[T any] struct{}\n"
        "\n"
        "func (q *Queue[T]) Push(v T) {}\n"                  # 20
        "\n"
        "type Command struct{}\n"
        "\n"
        "func (c *Command) Run() {}\n"
        "\n"                                                 # 25
        "func (x *Command) Execute() { x.Run() }\n"
        "\n"
        "type Time int\n"
        "\n"
        "func Map[T any](xs []T) []T { return xs }\n"       # 30
        "\n"
        "func Start(c *Command, s *Stack[int]) {\n"
        "\tc.Run()\n"
        "\tNew()\n"
        "\tMap[int](nil)\n"                                  # 35
        "\tsc := bufio.NewScanner(os.Stdin)\n"
        "\tsc.Scan()\n"
        "\tutil.Helper()\n"
        "\thelper()\n"
        "\t_ = Time(0)\n"                                    # 40
        "\ts.Push(1)\n"
        "}\n"
        "\n"
        "type base struct{}\n"
        "\n"                                                 # 45
        "func (b *base) ok() bool { return true }\n"
        "\n"
        "type Conn struct{ base }\n"
        "\n"
        "func (c *Conn) Read() { c.ok() }\n"               # 50: promoted from the embedded base
        "\n"
        "var Std = New()\n"
        "\n"
        "func Default() { Std.Execute() }\n"               # 54: a package variable's method
    ),
    "app/new.go": "package app\n\nfunc New() *Command { return &Command{} }\n",
    # A variable's type holds in its own function only.
    "app/scope.go": (
        "package app\n\n"
        "type A struct{}\n\n"
        "func (A) Run() {}\n\n"
        "type B struct{}\n\n"
        "func (B) Run() {}\n\n"
        "func useA() { x := &A{}; x.Run() }\n\n"        # 11
        "func useB() { x := B{}; x.Run() }\n"            # 13
        "\n"
        "func beat(t interface{ Beat() }) { t.Beat() }\n"  # 15: this file imports no package with a Beat
        "\n"
        "func size(d anyDirs) int { return len(d) }\n"    # 17: the builtin, never anyDirs.len
        "\n"
        "func makeB() (*B, error) { return nil, nil }\n"   # 19
        "\n"
        "func useResult() { y, err := makeB(); _ = err; y.Run() }\n"  # 21: y holds makeB's result
        "\n"
        "type holder struct {\n"
        "\tfirst, second *B\n"
        "}\n"                                               # 25
        "\n"
        "func (h *holder) use() { h.second.Run() }\n"     # 27: through the field's type
    ),
    # Go's own typing of range, type-switch, assertion and element values, fields reached
    # through embedded structs, and package variables.
    "app/flow.go": (
        "package app\n"
        "\n"
        "type shelf struct {\n"
        "\titems  []*A\n"
        "\tbyName map[string]B\n"                         # 5
        "\tholder\n"                                      # embedded: its fields are shelf's
        "}\n"
        "\n"
        "var spare = B{}\n"
        "\n"                                                # 10
        "var (\n"
        "\tfirst shelf\n"                                 # grouped, a lower-case type
        ")\n"
        "\n"
        "func each(xs []*A, bs ...B) {\n"                  # 15
        "\tfor _, x := range xs {\n"
        "\t\tx.Run()\n"                                  # 17: an element of []*A
        "\t}\n"
        "\tfor _, b := range bs {\n"
        "\t\tb.Run()\n"                                  # 20: variadic ...B
        "\t}\n"
        "}\n"
        "\n"
        "func (s *shelf) walk() {\n"
        "\tfor k, v := range s.byName {\n"              # 25
        "\t\t_ = k\n"
        "\t\tv.Run()\n"                                  # 27: a map field's value
        "\t}\n"
        "\ts.items[0].Run()\n"                            # 29: an index of a slice field
        "\ts.second.Run()\n"                              # 30: a field of the embedded holder
        "\tys := make([]B, 1)\n"
        "\tys[0].Run()\n"                                 # 32
        "}\n"
        "\n"
        "func kind(v interface{}) {\n"                     # 35
        "\tswitch t := v.(type) {\n"
        "\tcase *A:\n"
        "\t\tt.Run()\n"                                  # 38: A's alone
        "\tcase B, *Command:\n"
        "\t\tt.Run()\n"                                  # 40: several types: v's, not known
        "\t}\n"
        "\tif b, ok := v.(B); ok {\n"
        "\t\tb.Run()\n"                                  # 43
        "\t}\n"
        "\tv.(*A).Run()\n"                                # 45
        "\tspare.Run()\n"                                 # 46: var spare = B{}
        "\tfirst.pick()\n"                                # 47: shelf's pick, not holder's
        "\tmakeB().Run()\n"                               # 48: the result of makeB
        "}\n"
        "\n"                                                # 50
        "type runner struct{ base }\n"
        "\n"
        "type other struct{}\n"
        "\n"
        "func (other) ok() bool { return false }\n"        # 55
        "\n"
        "func (r *runner) check() { r.ok() }\n"           # 57: promoted, a lower-case type
        "\n"
        "func (s *shelf) pick() *A { return nil }\n"
        "\n"                                                # 60
        "func (h *holder) pick() *B { return nil }\n"
        "\n"
        "func newThing() *B { return nil }\n"
        "\n"
        "func results(s *shelf) {\n"                       # 65
        "\tp := s.pick()\n"
        "\tp.Run()\n"                                     # 67: shelf's pick, though holder's differs
        "\ts.pick().Run()\n"                              # 68
        "\tt := newThing()\n"
        "\tt.Run()\n"                                     # 70: its declared result, no Thing
        "\tit := s.items\n"
        "\tit[0].Run()\n"                                 # 72: it holds the slice field
        "}\n"
        "\n"
        "type named interface{ Run() }\n"                 # 75
        "\n"
        "type wrapped interface {\n"
        "\tnamed\n"                                       # an embedded interface's methods are its own
        "\tExtra()\n"
        "}\n"                                               # 80
        "\n"
        "func viaIface(w wrapped, V any) {\n"
        "\tw.Run()\n"                                     # 83
        "\tVp, _ := V.(*A)\n"
        "\tVp.Run()\n"                                    # 85: an upper-case variable
        "\tkeeper.second.Run()\n"                         # 86: a variable of another file
        "}\n"
        "\n"
        "func (s *shelf) scoped(v any) {\n"                # 89
        "\tif s := s.items; len(s) > 0 {\n"             # 90: an if's own s
        "\t\treturn\n"
        "\t}\n"
        "\ts.pick()\n"                                    # 93: the receiver again
        "\tswitch s := v.(type) {\n"
        "\tcase *B:\n"                                     # 95
        "\t\ts.Run()\n"
        "\t}\n"
        "\ts.pick()\n"                                    # 98: past the switch
        "\tif v != nil {\n"
        "\t\ts := B{}\n"                                  # 100: declared in the if's block
        "\t\ts.Run()\n"
        "\t}\n"
        "\ts.pick()\n"                                    # 103: past the block
        "}\n"
    ),
    "app/vars.go": "package app\n\nvar keeper = holder{}\n",
    # A struct named as app's holder, in another package: h.second in app is app's field.
    "ab/ab.go": "package ab\n\ntype Gauge struct{}\n\nfunc (Gauge) Run() {}\n\ntype holder struct{ second *Gauge }\n",
    "app/decode.go": (
        "package app\n"
        "\n"
        "import \"encoding/json\"\n"
        "\n"
        "type Decoder struct{}\n"                          # 5
        "\n"
        "func (Decoder) Decode(v any) error { return nil }\n"
        "\n"
        "func NewDecoder() *Decoder { return nil }\n"
        "\n"                                                # 10
        "func readAll() {\n"
        "\tjson.NewDecoder(nil).Decode(nil)\n"            # 12: the standard library's, none of the tree's
        "\td := json.NewDecoder(nil)\n"
        "\td.Decode(nil)\n"                               # 14: a value of the library's: outside the tree
        "\tNewDecoder().Decode(nil)\n"                    # 15: the package's own
        "}\n"
        "\n"
        "type source interface{ Pick() *A }\n"
        "\n"
        "func (Decoder) Pick() *B { return nil }\n"      # 20
        "\n"
        "func fromSource(src source) { src.Pick().Run() }\n"  # 22: the interface method's result
        "\n"
        "func relay(s *shelf, n named) {\n"
        "\tif s := s.pick(); s != nil {\n"               # 25: the receiver s, declaring an A
        "\t\ts.Run()\n"
        "\t}\n"
        "\tswitch n := n.(type) {\n"
        "\tcase *A:\n"
        "\t\tn.Run()\n"                                  # 30
        "\tdefault:\n"
        "\t\tn.Run()\n"                                  # 32: the parameter's type, not the clause above's
        "\t}\n"
        "}\n"
    ),
    # Receivers of a declared type outside the tree reach none of the tree's methods; those
    # of a literal, a closure's parameter, a call result's field or `new` reach their type's.
    "app/typed.go": (
        "package app\n"
        "\n"
        "import (\n"
        "\t\"bytes\"\n"
        "\t\"fmt\"\n"                                    # 5
        "\t\"net/http\"\n"
        ")\n"
        "\n"
        "type Render struct{}\n"
        "\n"                                                # 10
        "func (Render) String() string  { return \"\" }\n"
        "func (Render) Set(k, v string) {}\n"
        "\n"
        "type PureJSON struct{ data any }\n"
        "\n"                                                # 15
        "func (PureJSON) Render() {}\n"
        "\n"
        "type UUID [16]byte\n"
        "\n"
        "func (u *UUID) Scan(v any) error { return nil }\n"  # 20
        "\n"
        "type clientServer struct{ ts *Render }\n"
        "\n"
        "func newClientServer() *clientServer { return nil }\n"
        "\n"                                                # 25
        "func outside(req *http.Request) {\n"
        "\tvar buf bytes.Buffer\n"
        "\tbuf.String()\n"                                 # 28: bytes.Buffer's
        "\treq.Header.Set(\"a\", \"b\")\n"                  # 29: http.Header's
        "\tb := new(bytes.Buffer)\n"
        "\tb.String()\n"                                   # 31
        "\treq.URL.Query().Set(\"a\", \"b\")\n"             # 32
        "\tfmt.Sprintf(\"x\")\n"                             # 33: not the testdata package's
        "}\n"
        "\n"                                                # 35
        "func inside(data any, each func(func(*Render))) {\n"
        "\tnewClientServer().ts.String()\n"                # 37
        "\t(PureJSON{data}).Render()\n"                    # 38
        "\tvar id UUID\n"
        "\t(&id).Scan(nil)\n"                              # 40
        "\teach(func(r *Render) { r.Set(\"a\", \"b\") })\n"   # 41: the literal's parameter
        "\tr := new(Render)\n"
        "\tr.String()\n"                                   # 43
        "}\n"
    ),
    # Cut from a consensus library: a literal bound in a method sees the method's receiver;
    # a tree interface that embeds a library's reaches the tree's implementations of the
    # library's methods.
    "app/closure.go": (
        "package app\n"
        "\n"
        "import \"net\"\n"
        "\n"
        "type applier interface{ Apply(l int) int }\n"     # 5
        "\n"
        "type Node struct{ fsm applier }\n"
        "\n"
        "func (*Node) Apply(l int) int { return 0 }\n"
        "\n"                                                # 10
        "func (r *Node) runFSM() {\n"
        "\tapplySingle := func(l int) {\n"
        "\t\tr.fsm.Apply(l)\n"                            # 13: the field's interface, not Node's Apply
        "\t}\n"
        "\tapplySingle(1)\n"                               # 15
        "}\n"
        "\n"
        "type StreamLayer interface {\n"
        "\tnet.Listener\n"
        "\tDial(a string) error\n"                         # 20
        "}\n"
        "\n"
        "type TCPLayer struct{}\n"
        "\n"
        "func (TCPLayer) Accept() (net.Conn, error) { return nil, nil }\n"  # 25
        "\n"
        "func serve(s StreamLayer) { s.Accept() }\n"       # 27
        "\n"
        "type WithPreVote interface{ RequestPreVote() error }\n"
        "\n"                                                # 30
        "type Loopback interface{ WithPreVote }\n"
        "\n"
        "type NetTransport struct{}\n"                      # no Loopback: no Connect of its own
        "\n"
        "func (*NetTransport) RequestPreVote() error { return nil }\n"  # 35
        "\n"
        "type peers struct{ trans []Loopback }\n"
        "\n"
        "func (p *peers) index() int { return 0 }\n"
        "\n"                                                # 40
        "func prevote(p *peers) { t := p.trans[p.index()]; t.RequestPreVote() }\n"  # 41: an element picked by a call
    ),
    # A fake of a standard package for a test's input: the go command builds nothing below
    # testdata, so it answers no import.
    "app/testdata/src/fmt/print.go": "package fmt\n\nfunc Sprintf(f string, a ...any) string { return f }\n",
    # A bare call of a parameter or a variable holding a function calls that value; a literal
    # bound with `:=` is seen by its own function alone.
    "app/values.go": (
        "package app\n"
        "\n"
        "func run() {}\n"
        "\n"
        "func local() {\n"                                  # 5
        "\trun := func() {}\n"
        "\trun()\n"                                        # 7: the literal, not the package's run
        "}\n"
        "\n"
        "func bound() {\n"                                  # 10
        "\tfn := func() {}\n"
        "\tfn()\n"                                         # 12
        "}\n"
        "\n"
        "func param(fn func(), run func()) {\n"             # 15
        "\tfn()\n"                                         # 16: the parameter's value
        "\trun()\n"                                        # 17
        "\tvar f2 = bound\n"
        "\tf2()\n"                                         # 19
        "}\n"
        "\n"
        "func later() { run(); fn() }\n"                    # 22: the package's run; fn is nobody's
    ),
    "util/util.go": (
        "package util\n"
        "\n"
        "func Helper() { helper() }\n"
        "\n"
        "func helper() {}\n"
        "\n"
        "func NewScanner(r int) int { return r }\n"
        "\n"
        "func New() {}\n"
        "\n"
        "func Scan() {}\n"
        "\n"
        "type Clock struct{}\n"
        "\n"
        "func (Clock) Time() int { return 0 }\n"
        "\n"
        "func (Clock) Beat() {}\n"
        "\n"
        "type Ctx interface{ Response() *Resp }\n"
        "\n"
        "type Resp struct{}\n"
        "\n"
        "func (r *Resp) Header() int { return 0 }\n"
    ),
    # Cut from a web framework's middleware: an interface of another package of the tree is
    # the tree's, not outside it.
    "app/middleware.go": (
        "package app\n\nimport \"example.com/m/util\"\n\n"
        "func handle(c util.Ctx) { c.Response().Header() }\n"   # 5
    ),
    # A field found through embedded structs, where one struct (dT) is met first too deep to
    # reach the field's struct from it, and then again higher up: the second search must
    # not take the first's failure for its own.
    "app/depth.go": (
        "package app\n"
        "\n"
        "type deep struct {\n"
        "\td1\n"
        "\tdC\n"                                          # 5
        "}\n"
        "\n"
        "func (a *deep) run() { a.w.Spin() }\n"            # 8
        "\n"
        "type dC struct{ dT }\n"                          # 10
        "type dT struct{ dU1 }\n"
        "type dU1 struct{ dU2 }\n"
        "type dU2 struct{ dU3 }\n"
        "type dU3 struct{ w wheel }\n"
        "type wheel struct{}\n"                            # 15
        "type rim struct{}\n"
        "\n"
        "func (wheel) Spin() {}\n"
        "func (rim) Spin()   {}\n"
        "\n"                                                # 20
        # d1 embeds d2 ... d13 embeds d14, which embeds dT: dT is fifteen deep this way.
        "type d1 struct{ d2 }\n"
        "type d2 struct{ d3 }\n"
        "type d3 struct{ d4 }\n"
        "type d4 struct{ d5 }\n"
        "type d5 struct{ d6 }\n"
        "type d6 struct{ d7 }\n"
        "type d7 struct{ d8 }\n"
        "type d8 struct{ d9 }\n"
        "type d9 struct{ d10 }\n"
        "type d10 struct{ d11 }\n"
        "type d11 struct{ d12 }\n"
        "type d12 struct{ d13 }\n"
        "type d13 struct{ d14 }\n"
        "type d14 struct{ dT }\n"
    ),
}

GO_EDGES = {
    ("app.Command.Execute", "app.Command.Run", 26),  # x *Command: any receiver name
    ("app.Start", "app.Command.Run", 33),            # parameter c *Command
    ("app.Start", "app.New", 34),                    # the package's own New, in another file
    ("app.Start", "app.Map", 35),                    # explicitly instantiated
    ("app.Start", "util.Helper", 38),                # the imported package's
    ("app.Start", "app.Stack.Push", 41),             # s *Stack[int]: Stack's Push, not Queue's
    ("util.Helper", "util.helper", 3),
    ("app.Conn.Read", "app.base.ok", 50),
    ("app.Default", "app.Command.Execute", 54),
    ("app.useA", "app.A.Run", 11),                   # x := &A{}, though a later x is a B
    ("app.useB", "app.B.Run", 13),                   # x := B{}
    ("app.useResult", "app.makeB", 21),
    ("app.useResult", "app.B.Run", 21),
    ("app.holder.use", "app.B.Run", 27),
    ("app.each", "app.A.Run", 17),
    ("app.each", "app.B.Run", 20),
    ("app.shelf.walk", "app.B.Run", 27),
    ("app.shelf.walk", "app.A.Run", 29),
    ("app.shelf.walk", "app.B.Run", 30),
    ("app.shelf.walk", "app.B.Run", 32),
    ("app.kind", "app.A.Run", 38),
    ("app.kind", "app.A.Run", 40),                   # v's type is unknown: every Run of the package
    ("app.kind", "app.B.Run", 40),
    ("app.kind", "app.Command.Run", 40),
    ("app.kind", "app.named.Run", 40),
    ("app.kind", "app.B.Run", 43),
    ("app.kind", "app.A.Run", 45),
    ("app.kind", "app.B.Run", 46),
    ("app.kind", "app.shelf.pick", 47),
    ("app.kind", "app.makeB", 48),
    ("app.kind", "app.B.Run", 48),
    ("app.runner.check", "app.base.ok", 57),
    ("app.results", "app.shelf.pick", 66),
    ("app.results", "app.A.Run", 67),
    ("app.results", "app.shelf.pick", 68),
    ("app.results", "app.A.Run", 68),
    ("app.results", "app.newThing", 69),
    ("app.results", "app.B.Run", 70),
    ("app.results", "app.A.Run", 72),
    ("app.viaIface", "app.named.Run", 83),
    ("app.viaIface", "app.A.Run", 85),
    ("app.viaIface", "app.B.Run", 86),
    ("app.shelf.scoped", "app.shelf.pick", 93),
    ("app.shelf.scoped", "app.B.Run", 96),
    ("app.shelf.scoped", "app.shelf.pick", 98),
    ("app.shelf.scoped", "app.B.Run", 101),
    ("app.shelf.scoped", "app.shelf.pick", 103),
    ("app.readAll", "app.NewDecoder", 15),
    ("app.fromSource", "app.source.Pick", 22),
    ("app.fromSource", "app.A.Run", 22),
    ("app.relay", "app.shelf.pick", 25),
    ("app.relay", "app.A.Run", 26),
    ("app.relay", "app.A.Run", 30),
    ("app.relay", "app.named.Run", 32),
    ("app.inside", "app.newClientServer", 37),
    ("app.inside", "app.Render.String", 37),
    ("app.inside", "app.PureJSON.Render", 38),
    ("app.inside", "app.UUID.Scan", 40),
    ("app.inside", "app.Render.Set", 41),
    ("app.inside", "app.Render.String", 43),
    ("app.local", "app.run", 7),
    ("app.bound", "app.fn", 12),
    ("app.later", "app.run", 22),
    ("app.Node.runFSM", "app.applySingle", 15),
    ("app.applySingle", "app.applier.Apply", 13),
    ("app.serve", "app.TCPLayer.Accept", 27),
    ("app.prevote", "app.peers.index", 41),
    ("app.prevote", "app.WithPreVote.RequestPreVote", 41),
    ("app.handle", "util.Ctx.Response", 5),
    ("app.handle", "util.Resp.Header", 5),
    ("app.readAll", "app.Decoder.Decode", 15),
    ("app.deep.run", "app.wheel.Spin", 8),
}


def test_go_calls_stay_in_their_packages(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, GO_TREE))
    names = {c.id: c.qualified_name for c in graph.callables}
    # Methods of generic types are their type's.
    assert {"app.Stack.Push", "app.Queue.Push"} <= set(names.values())
    assert {(names[e.src], names[e.dst], e.site_line) for e in graph.edges} == GO_EDGES
    lines = {c.id: c.start_line for c in graph.callables}
    edges = {(names[e.src], e.site_line): e for e in graph.edges}
    # The local literal, not the package's function of the name.
    assert lines[edges["app.local", 7].dst] == 6 and lines[edges["app.later", 22].dst] == 3
    # A type the declaration decides is certain, in its file or another; a fan-out is not.
    assert {edges["app.inside", n].confidence for n in (38, 40, 41, 43)} == {"high"}
    assert edges["app.each", 17].confidence == "high" and edges["app.shelf.walk", 30].confidence == "high"
    assert {e.confidence for e in graph.edges if names[e.src] == "app.kind" and e.site_line == 40} == {"medium"}


# Python's own scoping in front of the name look-up: an aliased or relative import names one
# function of one module, and super() names what the class's bases provide.
SCOPING_TREE = {
    "pkg/__init__.py": "",
    "pkg/util.py": "def helper():\n    return 1\ndef f():\n    return 2\n",
    "pkg/other.py": "def helper():\n    return 3\ndef f():\n    return 4\ndef dumps():\n    return 6\n",
    "pkg/json/__init__.py": "def dumps():\n    return 5\n",
    "pkg/local.py": (
        "def helper():\n"
        "    from .util import helper\n"
        "    return helper()\n"
        "def run():\n"
        "    return helper()\n"
    ),
    "pkg/ns/base.py": "class Base:\n    def __init__(self):\n        pass\n",   # pkg.ns: a namespace package
    "pkg/wire.py": (
        "from pkg.json import dumps\n"
        "from .ns.base import Base as NsBase\n"
        "class Base(NsBase):\n"
        "    def __init__(self):\n"
        "        super().__init__()\n"
        "def send():\n"
        "    dumps()\n"
    ),
    "pkg/sub/__init__.py": "",
    "pkg/sub/deep.py": (
        "from ..util import f\n"
        "from .. import util\n"
        "def go():\n"
        "    f()\n"
        "    util.helper()\n"
    ),
    "pkg/app.py": (
        "from .util import helper\n"
        "from .util import f as g\n"
        "from pkg.other import f as h\n"
        "def run():\n"
        "    helper()\n"
        "    g()\n"
        "    h()\n"
    ),
    "pkg/shapes.py": (
        "class Base:\n"
        "    def __init__(self):\n"
        "        pass\n"
        "    def area(self):\n"
        "        return 0\n"
        "class Mid(Base):\n"
        "    pass\n"
        "class Square(Mid):\n"
        "    def __init__(self):\n"
        "        super().__init__()\n"
        "    def area(self):\n"
        "        return super().area()\n"
        "class Tile(Square):\n"
        "    def __init__(self):\n"
        "        super().__init__()\n"
        "class Lone:\n"
        "    def __init__(self):\n"
        "        super().__init__()\n"
    ),
}


@pytest.mark.parametrize("src, targets", [
    ("pkg.app.run", ["pkg.util.helper", "pkg.util.f", "pkg.other.f"]),   # relative, aliased, absolute aliased
    ("pkg.sub.deep.go", ["pkg.util.f", "pkg.util.helper"]),              # two dots; from .. import util
    ("pkg.shapes.Square.__init__", ["pkg.shapes.Base.__init__"]),        # through Mid, which has none
    ("pkg.shapes.Square.area", ["pkg.shapes.Base.area"]),
    ("pkg.shapes.Tile.__init__", ["pkg.shapes.Square.__init__"]),        # the nearest base only
    ("pkg.shapes.Lone.__init__", []),                                     # object's: out of the graph
    ("pkg.wire.Base.__init__", ["pkg.ns.base.Base.__init__"]),           # the base as imported, not its name
    ("pkg.wire.send", ["pkg.json.__init__.dumps"]),                      # a package's own function
    ("pkg.local.run", ["pkg.local.helper"]),                              # a function's own import stays in it
])
def test_python_scoping_before_the_name_lookup(tmp_path, src, targets):
    graph = _qov.analyze(write_tree(tmp_path, SCOPING_TREE))
    names = {c.id: c.qualified_name for c in graph.callables}
    assert [names[e.dst] for e in graph.edges if names[e.src] == src and e.via == "direct"] == targets


def test_python_super_without_a_base_in_the_graph_is_recorded(tmp_path):
    records = cross_file_records(_qov.analyze(write_tree(tmp_path, SCOPING_TREE)))
    assert ("__init__", "super()", "super-base-out-of-graph", None, 18) in records


def test_python_call_reaches_the_source_not_its_stub(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {
        "pkg/__init__.py": "",
        "pkg/conv.py": "def to_int(x):\n    return int(x)\n",
        "pkg/conv.pyi": "def to_int(x: str) -> int: ...\n",
        "pkg/use.py": "from pkg.conv import to_int\ndef run():\n    to_int('1')\n",
    }))
    files = {f.id: f.path for f in graph.files}
    by_id = {c.id: c for c in graph.callables}
    assert [Path(files[by_id[e.dst].file]).name for e in graph.edges
            if by_id[e.src].qualified_name == "pkg.use.run"] == ["conv.py"]


def test_python_class_name_the_module_defines_names_its_own_class(tmp_path):
    # Cut down from the standard library: every encodings module defines its own `Codec`, and
    # charmap's StreamReader.decode calls `Codec.decode(...)`. Charmap's Codec binds decode to
    # a C function, so it has no method of the name: the call reached the decode of every
    # `Codec` of the program (81 in the standard library). The module's class is the one
    # meant, and without a method of its own, its base's.
    tree = {"encodings/__init__.py": "", "codecs.py": (
        "class Codec:\n    def decode(self, data):\n        return data\n"
        "class Own:\n    def decode(self, data):\n        return data\n")}
    for name in ("base64_codec", "bz2_codec", "hex_codec", "latin_1", "utf_8", "zlib_codec"):
        tree[f"encodings/{name}.py"] = "class Codec:\n    def decode(self, data):\n        return data\n"
    tree["encodings/charmap.py"] = (
        "import codecs\n"
        "class Codec(codecs.Codec):\n"
        "    decode = len\n"
        "class StreamReader(Codec, codecs.StreamReader):\n"
        "    def decode(self, data, errors='strict'):\n"
        "        return Codec.decode(data, errors, self.mapping)\n"
        "class Own:\n"
        "    def decode(self, data):\n"
        "        return data\n"
        "def run(data):\n"
        "    return Own.decode(None, data)\n"
        # A class of two bases: the base walk is not its method resolution order (D, B, C, A),
        # so the usual look-up stands (here the one `xx` of C, which A's would hide).
        "class A:\n"
        "    def xx(self):\n"
        "        return 10\n"
        "class B(A):\n"
        "    pass\n"
        "class C(A):\n"
        "    def xx(self):\n"
        "        return 50\n"
        "class D(B, C):\n"
        "    pass\n"
        "def mro():\n"
        "    d = D()\n"
        "    return d.xx()\n"
    )
    graph = _qov.analyze(write_tree(tmp_path, tree))
    names = {c.id: c.qualified_name for c in graph.callables}
    reached = {src: sorted(names[e.dst] for e in graph.edges if names[e.src] == src)
               for src in ("encodings.charmap.StreamReader.decode", "encodings.charmap.run", "encodings.charmap.mro")}
    assert reached == {"encodings.charmap.StreamReader.decode": ["codecs.Codec.decode"],
                       "encodings.charmap.run": ["encodings.charmap.Own.decode"],
                       "encodings.charmap.mro": ["encodings.charmap.C.xx"]}


# Cut down from real modules: what a name stands for where Python's own scoping says so,
# before any look-up by name alone.
NAMES_TREE = {
    "pkg/__init__.py": "",
    # A local's type holds in its own function only: `route = B()` in `build` said nothing of
    # the loop variable `route` of `walk`, nor the module's `route` of a parameter of that name.
    "pkg/routes.py": (
        "class A:\n"
        "    def matches(self):\n"
        "        return 1\n"
        "class B:\n"
        "    def matches(self):\n"
        "        return 2\n"
        "    def accepts(self):\n"
        "        return 3\n"
        "route = B()\n"
        "def build():\n"
        "    route = B()\n"
        "    return route.matches()\n"
        "def walk(routes):\n"
        "    for route in routes:\n"
        "        route.matches()\n"
        "def check(route):\n"
        "    return route.accepts()\n"
        "def first():\n"
        "    return route.accepts()\n"
    ),
    # Two modules each define a private class of one name: each constructs its own.
    "pkg/a.py": "class _Line:\n    def __init__(self, x):\n        self.x = x\ndef fa():\n    return _Line(1)\n",
    "pkg/b.py": "class _Line:\n    def __init__(self, x):\n        self.x = x\ndef fb():\n    return _Line(2)\n",
    # A method named like a class of the module is no target of a bare call of the class, whose
    # constructor its base provides; a class constructed inside its own constructor.
    "pkg/resp.py": "class Response:\n    def __init__(self, content):\n        self.body = content\n",
    "pkg/schemas.py": (
        "from pkg.resp import Response\n"
        "class OpenAPIResponse(Response):\n"
        "    pass\n"
        "class Generator:\n"
        "    def OpenAPIResponse(self, request):\n"
        "        return OpenAPIResponse(request)\n"
        "def plain(request):\n"
        "    return OpenAPIResponse(request)\n"
        "class URL:\n"
        "    def __init__(self, url='', scope=None):\n"
        "        if scope:\n"
        "            url = str(URL(''))\n"
        "        self.url = url\n"
    ),
    # `super(C, self)` searches the bases of C, not of the caller's class (nor every class).
    "pkg/norm.py": (
        "class Normalizer:\n    def add_issue(self, node):\n        return node\n"
        "class Other:\n    def add_issue(self, node):\n        return node\n"
    ),
    "pkg/finder.py": "from pkg.norm import Normalizer\nclass ErrorFinder(Normalizer):\n    def add_issue(self, node):\n        return node\n",
    "pkg/pep8.py": (
        "from pkg.finder import ErrorFinder\n"
        "class PEP8Normalizer(ErrorFinder):\n"
        "    def add_issue(self, node):\n"
        "        super().add_issue(node)\n"
        "        super(ErrorFinder, self).add_issue(node)\n"
    ),
    # A call on an object of unknown type runs a method (an asynchronous one too), never a
    # module's function (a regular expression match's `group`).
    "pkg/matching.py": (
        "import re\n"
        "def group(*parts):\n"
        "    return parts\n"
        "class Client:\n"
        "    async def fetch(self):\n"
        "        return 1\n"
        "async def run(client, match):\n"
        "    await client.fetch()\n"
        "    re.match('x', client).group(0)\n"
        "    return match.group(0)\n"
    ),
    # A method's call on self that its class does not define runs what the bases define,
    # never the one method of that name another class of the file has.
    "pkg/base.py": "class Rule:\n    def add_issue(self, node):\n        return node\n",
    "pkg/rules.py": (
        "from pkg.base import Rule\n"
        "class Finder:\n"
        "    def add_issue(self, node):\n"
        "        return node\n"
        "class StarRule(Rule):\n"
        "    def is_issue(self, node):\n"
        "        return self.add_issue(node)\n"
    ),
}


@pytest.mark.parametrize("src, targets", [
    ("pkg.routes.build", ["pkg.routes.B.matches"]),
    ("pkg.routes.walk", ["pkg.routes.A.matches", "pkg.routes.B.matches"]),   # any `matches`, none typed
    ("pkg.routes.check", ["pkg.routes.B.accepts"]),                          # the one `accepts`, untyped
    ("pkg.routes.first", ["pkg.routes.B.accepts"]),
    ("pkg.a.fa", ["pkg.a._Line.__init__"]),
    ("pkg.b.fb", ["pkg.b._Line.__init__"]),
    ("pkg.schemas.plain", ["pkg.resp.Response.__init__"]),
    ("pkg.schemas.Generator.OpenAPIResponse", ["pkg.resp.Response.__init__"]),
    ("pkg.schemas.URL.__init__", ["pkg.schemas.URL.__init__"]),
    ("pkg.rules.StarRule.is_issue", ["pkg.base.Rule.add_issue"]),
    ("pkg.matching.run", ["pkg.matching.Client.fetch"]),
    ("pkg.pep8.PEP8Normalizer.add_issue", ["pkg.finder.ErrorFinder.add_issue", "pkg.norm.Normalizer.add_issue"]),
])
def test_python_names_bound_by_the_code_around_them(tmp_path, src, targets):
    graph = _qov.analyze(write_tree(tmp_path, NAMES_TREE))
    names = {c.id: c.qualified_name for c in graph.callables}
    edges = sorted((names[e.dst], e.confidence) for e in graph.edges if names[e.src] == src and e.via == "direct")
    assert [name for name, _ in edges] == targets
    # What the code's scoping does not decide is no certain edge.
    if src in ("pkg.routes.walk", "pkg.routes.check"):
        assert {confidence for _, confidence in edges} == {"medium"}


@pytest.mark.parametrize("tree, calls", [
    # `from x.util import f` beside `import y.util`, x and y without "__init__.py": the f
    # that runs is x/util.py's, named by its path (both modules are "util" by name).
    ({"x/util.py": "def f():\n    return 1\n", "y/util.py": "def f():\n    return 2\n",
      "app.py": "from x.util import f\nimport y.util\ndef main():\n    f()\n    y.util.f()\n"},
     [(4, "x/util.py", "high"), (5, "y/util.py", "medium")]),
    # Relative imports that climb above the top package: what the directory they reach
    # holds, and nothing where it holds nothing (never a module of the same name elsewhere).
    ({"rel/__init__.py": "", "rel/b.py": "def g():\n    return 1\n", "rel/pkg/__init__.py": "",
      "rel/pkg/b.py": "def g():\n    return 2\n",
      "rel/pkg/m.py": "from ... import b\nfrom ...b import g\ndef main():\n    b.g()\n    g()\n"},
     []),
    ({"ns/top.py": "def g():\n    return 1\n", "ns/pkg/__init__.py": "", "ns/pkg/top.py": "def g():\n    return 2\n",
      "ns/pkg/m.py": "from .. import top\nfrom ..top import g\ndef main():\n    top.g()\n    g()\n"},
     [(4, "ns/top.py", "high"), (5, "ns/top.py", "high")]),
])
def test_python_modules_named_by_their_paths(tmp_path, tree, calls):
    graph = _qov.analyze(write_tree(tmp_path, tree))
    files = {f.id: Path(f.path) for f in graph.files}
    by_id = {c.id: c for c in graph.callables}
    got = sorted((e.site_line, files[by_id[e.dst].file].relative_to(tmp_path).as_posix(), e.confidence)
                 for e in graph.edges if by_id[e.src].simple_name == "main")
    assert got == calls
