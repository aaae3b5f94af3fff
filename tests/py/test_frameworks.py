"""Framework entry rules end to end: the entry nodes and their edges, the root-marked
handlers, and the coverage section and entries line among the notices, byte for byte."""
import json

import pytest

import _qov
from trees import write_tree

WARNING = ("\n"
           "  Entry-node coverage is PARTIAL. Handlers of the frameworks listed under\n"
           "  \"seen, no rules\" are not represented and will still appear unreferenced.")
NETWORK = ("\n"
           "  Reachability from a `network` entry is not proof of attacker-controlled\n"
           "  data flow \u2014 qov does no taint tracking.")


def entries_line(minted, marked):
    return (f"qov: framework entries: {minted} node(s) minted, {marked} root-marked only "
            "\u2014 INFERRED, not observed")


def entry_edges(graph):
    """(entry node name, its attributes, handler, line, family) per framework-entry edge."""
    doc = json.loads(graph.to_json())
    callables = doc["callables"]
    out = []
    for e in doc["edges"]:
        if e["resolver"] != "framework-entry":
            continue
        assert e["confidence"] == "low" and e["site_byte"] == 0 and e["via"]["kind"] == "framework_entry"
        src = callables[e["src"]]
        assert src["framework_entry"] in ("network", "queue", "schedule", "cli", "ffi", "lifecycle", "test", "public")
        out.append((src["qualified_name"], src["attributes"], callables[e["dst"]]["qualified_name"], e["site_line"],
                    e["via"]["family"]))
    return out


def framework_notices(graph):
    """The notices after the run summary line."""
    notices = list(graph.notices)
    summary = next(i for i, n in enumerate(notices) if n.startswith("qov: ") and " analyzed, " in n)
    return notices[summary + 1:]


FLASK_APP = (
    "from flask import Flask\n"                   # 1
    "import signal\n"                             # 2
    "app = Flask(__name__)\n"                     # 3
    "@app.route('/')\n"                           # 4
    "def index():\n"                              # 5
    "    return helper()\n"                       # 6
    "@app.get('/users/<id>')\n"                   # 7
    "def show_user(id):\n"                        # 8
    "    return id\n"                             # 9
    "def helper():\n"                             # 10
    "    return 1\n"                              # 11
    "def legacy():\n"                             # 12
    "    return 2\n"                              # 13
    "def on_term(signum, frame):\n"               # 14
    "    pass\n"                                  # 15
    "app.add_url_rule('/old', view_func=legacy)\n"  # 16
    "signal.signal(signal.SIGTERM, on_term)\n"    # 17
)


def test_web_routes_and_a_signal_handler(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {"app.py": FLASK_APP}))
    assert entry_edges(graph) == [
        ('<framework-entry>::network::flask::route("/")', ["framework-entry", "@app.route('/')"],
         "app.index", 5, "flask"),
        ('<framework-entry>::network::flask::get("/users/<id>")', ["framework-entry", "@app.get('/users/<id>')"],
         "app.show_user", 8, "flask"),
        ('<framework-entry>::network::flask::add_url_rule("/old")',
         ["framework-entry", 'registered by `app.add_url_rule("/old")`'], "app.legacy", 16, "flask"),
        ("<framework-entry>::lifecycle::py-signal::app.on_term", ["framework-entry", "registered by `signal.signal`"],
         "app.on_term", 17, "py-signal"),
    ]
    entry = graph.callable('<framework-entry>::network::flask::route("/")')
    assert entry.synthetic and entry.kind == "function" and entry.simple_name == 'route("/")'
    assert [str(f.path) for f in graph.files if f.language == "framework-entry"] == ["<framework-entry>"]
    assert framework_notices(graph) == [
        "\nframework coverage\n"
        "  recognised     flask (network, 3 entries) \u00b7 py-signal (lifecycle, 1 entry)\n"
        "  seen, no rules (none)\n" + WARNING + NETWORK,
        entries_line(4, 0),
    ]


@pytest.mark.parametrize("options, no_rules", [
    ({}, ""),
    ({"include_external": True}, "  no rules      1 file(s) in languages with no framework rules (external)\n"),
    ({"include_external": True, "include_stdlib": True},
     "  no rules      2 file(s) in languages with no framework rules (external, stdlib)\n"),
])
def test_the_pass_sees_the_exit_nodes(tmp_path, options, no_rules):
    # The exit nodes' pseudo-files are files of the graph the pass reads: drawn before it,
    # they count among the languages without rules; the entries stay the same.
    lib = "import requests\n\n\ndef fetch():\n    requests.get('u')\n    len([])\n"
    graph = _qov.analyze(write_tree(tmp_path, {"app.py": FLASK_APP, "lib.py": lib}), **options)
    assert [row[2] for row in entry_edges(graph)] == ["app.index", "app.show_user", "app.legacy", "app.on_term"]
    assert framework_notices(graph) == [
        "\nframework coverage\n"
        "  recognised     flask (network, 3 entries) \u00b7 py-signal (lifecycle, 1 entry)\n"
        "  seen, no rules (none)\n" + no_rules + WARNING + NETWORK,
        entries_line(4, 0),
    ]


def test_entry_nodes_off(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {"app.py": FLASK_APP}), entry_nodes=False)
    assert not entry_edges(graph) and not [c for c in graph.callables if c.synthetic]
    assert [e.via for e in graph.edges] == ["direct"]  # index -> helper, in-file
    assert [f.language for f in graph.files] == ["python"]
    assert framework_notices(graph) == []


DJANGO = {
    "shop/__init__.py": "",
    "shop/urls.py": (
        "from django.urls import path\n"
        "from . import views\n"
        "urlpatterns = [\n"
        "    path('users/', views.list_users),\n"          # 4
        "    path('orders/', views.OrderView.as_view()),\n"  # 5
        "]\n"),
    "shop/views.py": (
        "import threading\n"
        "from django.views import View\n"
        "def list_users(request):\n"                # 3
        "    return []\n"
        "class OrderView(View):\n"
        "    def get(self, request):\n"             # 6
        "        return []\n"
        "    def helper(self):\n"
        "        return 1\n"
        "def work():\n"
        "    pass\n"
        "threading.Thread(target=work).start()\n"),
}


def test_url_registrations_views_and_a_root_marked_thread(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, DJANGO))
    assert entry_edges(graph) == [
        ('<framework-entry>::network::django::path("users/")', ["framework-entry", 'registered by `path("users/")`'],
         "shop.views.list_users", 4, "django"),
        ("<framework-entry>::network::django::shop.views.OrderView.get", ["framework-entry", "declares `View`"],
         "shop.views.OrderView.get", 6, "django"),
        ('<framework-entry>::network::django::path("orders/")',
         ["framework-entry", "`OrderView` handed to `path`; `get` is an entry method of it"],
         "shop.views.OrderView.get", 5, "django"),
    ]
    # The thread target is a root only: py-threading mints no node.
    assert framework_notices(graph) == [
        "\nframework coverage\n"
        "  recognised     django (network, 3 entries)\n"
        "                 py-threading (lifecycle, 1 entry)\n"
        "  seen, no rules (none)\n" + WARNING + NETWORK,
        entries_line(3, 1),
    ]


def test_a_base_written_with_its_module(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {"shop/__init__.py": "", "shop/views.py": (
        "from django import views\n"
        "class OrderView(views.View):\n"
        "    def get(self, request):\n"     # 3
        "        return []\n")}))
    assert entry_edges(graph) == [
        ("<framework-entry>::network::django::shop.views.OrderView.get", ["framework-entry", "declares `views.View`"],
         "shop.views.OrderView.get", 3, "django"),
    ]


def test_command_line_commands(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {"tool.py": (
        "import click\n"
        "@click.group()\n"
        "def cli():\n"                 # 3
        "    pass\n"
        "@cli.command()\n"
        "@click.option('--name')\n"
        "def hello(name):\n"           # 7
        "    click.echo(name)\n")}))
    assert entry_edges(graph) == [
        ("<framework-entry>::cli::click::tool.cli", ["framework-entry", "@click.group()"], "tool.cli", 3, "click"),
        ("<framework-entry>::cli::click::tool.hello", ["framework-entry", "@cli.command()"], "tool.hello", 7, "click"),
    ]
    assert graph.callable("<framework-entry>::cli::click::tool.hello").simple_name == "tool.hello"
    assert framework_notices(graph) == [
        "\nframework coverage\n"
        "  recognised     click (cli, 2 entries)\n"
        "  seen, no rules (none)\n" + WARNING,
        entries_line(2, 0),
    ]


def test_a_test_module_seen_and_root_marked(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {"tests/test_math.py": (
        "import unittest\n"
        "import pytest\n"
        "@pytest.fixture\n"
        "def numbers():\n"
        "    return [1, 2]\n"
        "def test_sum(numbers):\n"
        "    assert sum(numbers) == 3\n"
        "class MathTest(unittest.TestCase):\n"
        "    def setUp(self):\n"
        "        self.n = 2\n"
        "    def test_double(self):\n"
        "        self.assertEqual(self.n * 2, 4)\n")}))
    assert entry_edges(graph) == []  # unittest cases are roots, not nodes
    note = " " * 19
    assert framework_notices(graph) == [
        "\nframework coverage\n"
        "  recognised     py-unittest (test, 2 entries)\n"
        "  seen, no rules pytest \u2014 found in 1 file(s), entries NOT enumerated\n"
        f"{note}pytest collects tests by name: `test_*` functions and\n"
        f"{note}`Test*` classes in `test_*.py` or `*_test.py` files (or\n"
        f"{note}whatever python_files, python_classes and python_functions\n"
        f"{note}set in pytest.ini, tox.ini, setup.cfg or pyproject.toml),\n"
        f"{note}and calls fixtures by parameter name; qov marks such tests\n"
        f"{note}through its test-file rules rather than a framework rule.\n"
        f"{note}Fixtures defined in conftest.py and hooks named pytest_*\n"
        f"{note}are called by pytest too: read the collection settings and\n"
        f"{note}conftest.py files by hand. Plugins declared in\n"
        f"{note}pytest_plugins lists or through the pytest11 entry point\n"
        f"{note}group also add hook implementations, and @pytest.fixture\n"
        f"{note}functions are called by the argument names of the tests\n"
        f"{note}that request them.\n" + WARNING,
        entries_line(0, 2),
    ]


CONFIG = """\
[[framework]]
id = "jobkit"
language = "python"
kind = "queue"
detect = ["jobkit"]
attributes = ["job"]

[[framework]]
id = "flask"
language = "python"
kind = "network"
detect = ["flask"]
attributes = ["route"]
node = false
"""


def test_configuration_rules(tmp_path):
    root = write_tree(tmp_path, {"qov-deadcode.toml": CONFIG, "jobs.py": (
        "import jobkit\n"
        "from flask import Flask\n"
        "app = Flask(__name__)\n"
        "@jobkit.job('nightly')\n"
        "def nightly():\n"            # 5
        "    pass\n"
        "@app.route('/health')\n"
        "def health():\n"
        "    return 'ok'\n")})
    graph = _qov.analyze(root)
    # A new framework mints its node; the rule with flask's id and language comes before the
    # built-in one, so its record (no node) wins the merge and its kind heads the report.
    assert entry_edges(graph) == [
        ('<framework-entry>::queue::jobkit::job("nightly")', ["framework-entry", "@jobkit.job('nightly')"],
         "jobs.nightly", 5, "jobkit"),
    ]
    assert framework_notices(graph) == [
        "\nframework coverage\n"
        "  recognised     flask (network, 1 entry) \u00b7 jobkit (queue, 1 entry)\n"
        "  seen, no rules (none)\n" + WARNING + NETWORK,
        entries_line(1, 1),
    ]


QUEUE_AND_WIDGETS = {
    "tasks.py": (
        "def send_mail(to):\n"
        "    return to\n"),
    "app.py": (
        "from rq import Queue\n"
        "q = Queue()\n"
        "q.enqueue('tasks.send_mail')\n"     # 3: a string naming module and function
        "q.enqueue(cleanup_later)\n"         # 4
        "def cleanup_later():\n"
        "    pass\n"),
    "ui.py": (
        "import widgetkit\n"
        "class Panel:\n"
        "    def setup(self):\n"
        "        self.listen(on_press=self.on_press)\n"  # 4: the method of the enclosing class
        "    def on_press(self):\n"
        "        pass\n"
        "def on_press():\n"
        "    pass\n"
        "def wire():\n"
        "    widgetkit.listen(on_press)\n"),    # 10: outside a class, the function
    "qov-deadcode.toml": (
        "[[framework]]\n"
        'id = "widgetkit"\n'
        'language = "python"\n'
        'kind = "lifecycle"\n'
        'detect = ["widgetkit"]\n'
        'registrars = ["listen"]\n'
        "handler_on_enclosing_owner = true\n"),
}


def test_string_targets_identifiers_and_the_enclosing_class(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, QUEUE_AND_WIDGETS))
    assert entry_edges(graph) == [
        ("<framework-entry>::queue::rq::app.cleanup_later", ["framework-entry", "registered by `q.enqueue`"],
         "app.cleanup_later", 4, "rq"),
        ('<framework-entry>::queue::rq::enqueue("tasks.send_mail")',
         ["framework-entry", 'registered by `q.enqueue("tasks.send_mail")`'], "tasks.send_mail", 3, "rq"),
        ("<framework-entry>::lifecycle::widgetkit::ui.Panel.on_press", ["framework-entry", "registered by `self.listen`"],
         "ui.Panel.on_press", 4, "widgetkit"),
        ("<framework-entry>::lifecycle::widgetkit::ui.on_press",
         ["framework-entry", "registered by `widgetkit.listen`"], "ui.on_press", 10, "widgetkit"),
    ]
    assert framework_notices(graph) == [
        "\nframework coverage\n"
        "  recognised     rq (queue, 2 entries) \u00b7 widgetkit (lifecycle, 2 entries)\n"
        "  seen, no rules (none)\n" + WARNING,
        entries_line(4, 0),
    ]
