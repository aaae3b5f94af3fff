"""In-file resolution through `analyze`: the call edges of one Python file, resolved through
self, annotated parameters, constructor-built locals, field annotations and nested scopes,
with their unresolved records and counters in every output and lookup."""
import json

import pytest

import _qov
from trees import id_text, write_tree

SOURCE = (
    "class Repo:\n"                                # 1
    "    def save(self):\n"                        # 2
    "        return self.check()\n"                # 3
    "    def check(self):\n"                       # 4
    "        return True\n"                        # 5
    "class Service:\n"                             # 6
    "    repo: Repo\n"                             # 7
    "    def __init__(self, repo: Repo):\n"        # 8
    "        self.repo = repo\n"                   # 9
    "    def run(self):\n"                         # 10
    "        self.repo.save()\n"                   # 11
    "        helper()\n"                           # 12
    "def helper():\n"                              # 13
    "    pass\n"                                   # 14
    "def store(repo: Repo):\n"                     # 15
    "    repo.save()\n"                            # 16
    "def build():\n"                               # 17
    "    r = Repo()\n"                             # 18
    "    r.check()\n"                              # 19
    "def outer():\n"                               # 20
    "    def helper():\n"                          # 21
    "        pass\n"                               # 22
    "    helper()\n"                               # 23
    "def wire(callbacks):\n"                       # 24
    "    callbacks.append(on_event)\n"             # 25
    "def on_event():\n"                            # 26
    "    pass\n"                                   # 27
    "build()\n"                                    # 28
)

CALLS = [
    ("Repo.save", "Repo.check", "direct", "high", 3),        # self narrows to the method's own class
    ("Service.run", "Repo.save", "direct", "high", 11),      # self.repo: Repo from the class annotation
    ("Service.run", "helper", "direct", "high", 12),         # the nested helper is out of sight here
    ("store", "Repo.save", "direct", "high", 16),            # repo: Repo from the parameter annotation
    ("build", "Repo.check", "direct", "high", 19),           # r = Repo()
    ("outer", "outer.helper", "direct", "high", 23),         # the nested helper shadows the outer one
]
REFERENCE = ("wire", "on_event", "reference", "medium", 25)  # a function passed as a value

# name, receiver as the resolver saw it, reason, src; callbacks.append leaves the analysed
# code, so it is an external call and not among them. In-file resolution and the cross-file
# pass each record the two sites that stay unresolved (so the counters hold four calls);
# reconciliation keeps one record per site and name in the graph, the most specific one.
UNRESOLVED = [
    ("build", "", "no-enclosing-callable", None),            # module-level code has no caller
    ("Repo", "", "class-without-explicit-init", "build"),    # classes are no callables
]
UNRESOLVED_COUNTED = 4


def analyze(tmp_path, **options):
    return _qov.analyze(write_tree(tmp_path, {"svc.py": SOURCE}), **options)


def edge_rows(graph):
    by_id = {c.id: c.qualified_name.removeprefix("svc.") for c in graph.callables}
    return [(by_id[e.src], by_id[e.dst], e.via, e.confidence, e.site_line) for e in graph.edges]


def test_exact_edges_of_a_python_file(tmp_path):
    assert edge_rows(analyze(tmp_path)) == CALLS
    assert edge_rows(analyze(tmp_path, reference_edges=True)) == CALLS + [REFERENCE]


def test_unresolved_records_and_counters(tmp_path):
    graph = analyze(tmp_path, reference_edges=True)
    doc = json.loads(graph.to_json())
    names = {id_text(c.id): c.qualified_name.removeprefix("svc.") for c in graph.callables}
    got = [(u["name"], u.get("receiver_hint", ""), u["reason"]["stage"], names.get(u["src"]))
           for u in doc["unresolved"]]
    assert got == UNRESOLVED
    metrics = doc["metrics"]
    assert metrics["edges"] == len(CALLS) + 1
    assert metrics["confidence_histogram"] == {"high": len(CALLS), "medium": 1, "low": 0}
    assert (metrics["unresolved_calls"], metrics["stdlib_calls"], metrics["external_calls"]) == (UNRESOLVED_COUNTED, 0, 1)
    python = metrics["by_language"]["python"]
    assert (python["edges"], python["unresolved"], python["stdlib"], python["external"]) == (
        len(CALLS) + 1, UNRESOLVED_COUNTED, 0, 1)
    assert graph.metrics.edges == len(CALLS) + 1
    assert graph.metrics.unresolved_calls == UNRESOLVED_COUNTED


def test_removed_reference_edges_stay_in_the_histogram(tmp_path):
    # The fold counts every edge it appends; the run's edge total is taken from the graph
    # at the end, after reference edges were dropped.
    graph = analyze(tmp_path)
    assert all(e.via != "reference" for e in graph.edges)
    metrics = json.loads(graph.to_json())["metrics"]
    assert metrics["confidence_histogram"] == {"high": len(CALLS), "medium": 1, "low": 0}
    assert metrics["by_language"]["python"]["edges"] == len(CALLS) + 1
    assert graph.metrics.edges == len(CALLS)


def test_edges_in_lookups_and_every_format(tmp_path):
    graph = analyze(tmp_path)
    by_name = {c.qualified_name.removeprefix("svc."): c for c in graph.callables}
    save = by_name["Repo.save"]
    assert [c.qualified_name for c in graph.callers_of(save)] == ["svc.Service.run", "svc.store"]
    assert [c.qualified_name for c in graph.callees_of(by_name["Service.run"])] == ["svc.Repo.save", "svc.helper"]
    doc = json.loads(graph.to_json())
    assert [(e["src"], e["dst"], e["resolver"]) for e in doc["edges"]] == [
        (id_text(e.src), id_text(e.dst), "intra-file") for e in graph.edges]
    assert graph.to_dot().count("->") == len(CALLS)
    assert graph.to_graphml().count("<edge ") == len(CALLS)
    assert graph.to_mermaid().count("-->") == len(CALLS)


def test_same_edges_in_the_same_order_with_one_two_and_eight_workers(tmp_path):
    files = {f"m{i}.py": SOURCE.replace("Repo", f"Repo{i}")
             for i in range(12)}
    root = write_tree(tmp_path, files)
    runs = []
    for jobs in (1, 2, 8):
        graph = _qov.analyze(root, jobs=jobs, reference_edges=True)
        runs.append([(e.src, e.dst, e.via, e.confidence, e.site_line, e.site_byte) for e in graph.edges])
    assert len(runs[0]) == 12 * (len(CALLS) + 1)
    assert runs[0] == runs[1] == runs[2]


# A bare name inside a Python function is a parameter or local before it is any callable of
# the file: these reach nothing of the program, by call or by reference.
@pytest.mark.parametrize("source, src", [
    ("x = lambda x: x()\n", "x"),                                                # the lambda's own parameter
    ("def cb():\n    pass\ndef call(cb, n=1):\n    return cb()\n", "call"),      # a parameter named like a function
    ("def cb():\n    pass\ndef outer(*, cb):\n    def inner():\n        return cb()\n    return inner\n",
     "outer.inner"),                                                             # the enclosing function's parameter
    ("class Response:\n    @property\n    def body(self):\n        return 1\n"
     "def make(body):\n    return dict(body=body)\n", "make"),                   # a parameter named like a property
    ("class Response:\n    @property\n    def body(self):\n        return 1\n"
     "def make():\n    body = 2\n    print(body)\n", "make"),                    # a local named like a property
    ("def on_a():\n    pass\ndef wire(on_a, hooks):\n    hooks.append(on_a)\n", "wire"),  # a parameter passed on
])
def test_python_locals_reach_no_callable(tmp_path, source, src):
    graph = _qov.analyze(write_tree(tmp_path, {"m.py": source}), reference_edges=True)
    names = {c.id: c.qualified_name.removeprefix("m.") for c in graph.callables}
    assert [names[e.dst] for e in graph.edges if names[e.src] == src] == []


def test_python_string_annotation_types_a_parameter(tmp_path):
    source = ("class Repo:\n    def save(self):\n        return 1\nclass Other:\n    def save(self):\n        return 2\n"
              "def store(repo: \"Repo\", other: 'Other'):\n    repo.save()\n    other.save()\n")
    graph = _qov.analyze(write_tree(tmp_path, {"svc.py": source}))
    assert edge_rows(graph) == [
        ("store", "Repo.save", "direct", "high", 8),
        ("store", "Other.save", "direct", "high", 9),
    ]
