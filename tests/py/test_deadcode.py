"""Dead-code analysis end to end through `_qov.analyze(..., dead_code=True)`.

Each tree (tests/fixtures/deadcode/python, and the inline trees of the other languages)
holds live code, a dead function, a dead function called only by dead code, a
dead cycle, a framework handler, a test, an exported name and a name the configuration
file allows. What Python sees of a finding is its band, on `Callable.unreferenced`; the
kinds and evidence behind the bands are checked in tests/cpp/deadcode_pipeline_test.cpp.

A language whose result is not right yet is listed in WAITING and marked
xfail(strict=True) until then, so it fails loudly once it passes.
"""
import json
import shutil
from pathlib import Path

import pytest

import _qov
from trees import write_tree

FIXTURE = Path(__file__).resolve().parent.parent / "fixtures" / "deadcode" / "python"
ALLOW = (FIXTURE / "qov-deadcode.toml").read_text()



@pytest.fixture(scope="module")
def python_tree(tmp_path_factory):
    # Copied out of the source tree: below a directory named "tests" every file would count
    # as a test file.
    return Path(shutil.copytree(FIXTURE, tmp_path_factory.mktemp("deadcode") / "py"))


def bands(graph):
    return {c.qualified_name: c.unreferenced for c in graph.callables}


@pytest.fixture(scope="module")
def low(python_tree):
    return _qov.analyze(python_tree, dead_code=True, dead_code_confidence="low")


@pytest.mark.parametrize("name, band", [
    ("app.main", None),                  # an entry point by name
    ("app._live_private", None),         # called from main
    ("app._dead_private", "high"),       # never referenced, private, every signal present
    ("app.public_dead", "medium"),       # public: someone outside may call it
    ("app.exported_api", None),          # named in __all__
    ("app._dead_caller", "high"),        # never referenced; it calls dead code itself
    ("app._allowed_dead", None),         # accepted in qov-deadcode.toml
    ("test_app.test_main", None),        # a test is a root
    ("test_app._unused_fixture_helper", None),  # test code is left out unless include_tests
    ("app._only_by_dead", "medium"),     # reachable only from dead code
    ("app._cycle_a", "medium"),          # a dead cycle
    ("app._cycle_b", "medium"),
])
def test_python_bands(low, name, band):
    assert bands(low)[name] == band


# Python names a function as a value at module and class level, outside every callable: a
# class attribute bound to it (chained too), a table, a registration call, a decorator.
LIVE_BY_VALUE = (
    "import atexit\n"
    "def _fail(*args):\n    raise TypeError\n"
    "class Frozen(dict):\n    __setitem__ = __delitem__ = _fail\n"
    "def _on_a():\n    return 1\n"
    "HANDLERS = {'a': _on_a}\n"
    "def _cleanup():\n    return 2\n"
    "atexit.register(_cleanup)\n"
    "def _traced(fn):\n    return fn\n"
    "@_traced\ndef _run():\n    return 3\n"
    "def _dead():\n    return 4\n"
    "def _make():\n    def _inner():\n        return 5\n    return _inner\n"
    "FACTORY = _make()\n"
    "class Box:\n"
    "    @property\n    def _size(self):\n        return 1\n"
    "    @_size.setter\n    def _size(self, value):\n        pass\n"
    # Tables and tuples wherever they stand: a dict whose .get() picks a parser (tornado's
    # options), a tuple added to another (urllib.parse), several values returned (a
    # __reduce__) or yielded (multiprocessing's pool).
    "class Option:\n"
    "    def _parse_bool(self, value):\n        return value\n"
    "    def parse(self, value):\n"
    "        return {bool: self._parse_bool}.get(type(value), str)(value)\n"
    "def _noop(obj):\n    return obj\n"
    "def _coerce(args):\n    return args + (_noop,)\n"
    "def _rebuild(exc):\n    return exc\n"
    "class Remote:\n    def __reduce__(self):\n        return _rebuild, (self,)\n"
    "def _reraise(ex):\n    raise ex\n"
    "def _tasks(jobs):\n    for job in jobs:\n        yield job, _reraise\n"
    "def _lookup(key):\n    return key\n"
    "def _table_entry(value):\n    return value\n"
    "def _pick(key):\n    if key in (_lookup,):\n        return 1\n    return [_table_entry][0](key)\n"
    # A method named through type(self), a definition handed to a decorator that a call
    # makes (lib2to3's @invocation("...")), a method called on a new instance.
    "class Manager:\n"
    "    def start(self, spawn):\n        spawn(target=type(self)._run_server)\n"
    "        return self._ctx.Process(target=type(self)._serve, args=(1,))\n"
    "    @classmethod\n    def _run_server(cls):\n        return 5\n"
    "    @classmethod\n    def _serve(cls, n):\n        return n\n"
    "def invocation(s):\n    def dec(f):\n        f.invocation = s\n        return f\n    return dec\n"
    "class Fixer:\n    @invocation('x')\n    def _repeat(self):\n        return 6\n"
    "class Headers:\n    def _prepare(self):\n        return self\n"
    "def main():\n    return _coerce(()), Remote(), _tasks([]), _pick(1), Option().parse('x')\n"
    "def run(spawn):\n    Manager().start(spawn)\n    return Headers()._prepare()\n"
    "run(print)\n"
)


@pytest.mark.parametrize("name, band", [
    ("values._fail", None),      # __setitem__ = __delitem__ = _fail in a class body
    ("values._on_a", None),      # a module-level table
    ("values._cleanup", None),   # passed to a call at module level
    ("values._traced", None),    # used as a decorator
    ("values._run", None),       # handed to that decorator, which may keep it
    ("values._dead", "high"),    # named nowhere
    ("values._make._inner", None),   # returned by its factory
    ("values.Box._size", None),  # a property's setter, kept as the property is
    ("values.Option._parse_bool", None),  # a value of a dict that a call's receiver builds
    ("values._noop", None),      # in a tuple that an operation adds
    ("values._rebuild", None),   # the first of several values returned
    ("values._reraise", None),   # among the values yielded
    ("values._lookup", None),    # in a tuple a comparison reads
    ("values._table_entry", None),  # in a list that is indexed
    ("values.Manager._run_server", None),  # type(self)._run_server handed on
    ("values.Manager._serve", None),       # and to a process as its target
    ("values.Fixer._repeat", None),        # handed to the decorator @invocation('x') makes
    ("values.Headers._prepare", None),     # Headers()._prepare()
])
def test_python_module_and_class_level_values_keep_code_alive(tmp_path, name, band):
    graph = _qov.analyze(write_tree(tmp_path, {"values.py": LIVE_BY_VALUE}), dead_code=True)
    assert bands(graph)[name] == band


# A module that defines one name twice (in the branches of an if, or as typing overloads
# before the implementation) keeps both alive through one call; a method passed on as
# self._name and a nested function passed by its name stay alive beside locals that share
# names with functions.
ALTERNATIVES = {
    "pkg/__init__.py": "",
    "pkg/compat.py": (
        "import sys\n"
        "if sys.platform == 'win32':\n"
        "    def _encoding():\n        return 'mbcs'\n"
        "else:\n"
        "    def _encoding():\n        return 'utf-8'\n"
    ),
    "pkg/_win.py": "def _stream():\n    return 1\n",
    "pkg/console.py": (
        "import sys\n"
        "if sys.platform == 'win32':\n"
        "    from ._win import _stream\n"
        "else:\n"
        "    def _stream():\n        return 2\n"
        "def main():\n    return _stream()\n"
    ),
    "pkg/app.py": (
        "from .compat import _encoding\n"
        "class Job:\n"
        "    def __init__(self, hooks):\n"
        "        hooks.append(self._on_done)\n"
        "    def _on_done(self):\n        return 1\n"
        "def _handler():\n    return 2\n"
        "def main(hooks):\n"
        "    def _inner():\n        return 3\n"
        "    _handler = Job\n"
        "    hooks.append(_handler)\n"
        "    hooks.append(_inner)\n"
        "    return _encoding()\n"
    ),
}


def test_python_alternatives_and_references_keep_code_alive(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, ALTERNATIVES), dead_code=True)
    found = sorted((c.qualified_name, c.start_line, c.unreferenced) for c in graph.callables)
    assert found == [
        ("pkg._win._stream", 1, None),         # imported in one branch, defined in the other
        ("pkg.app.Job.__init__", 3, None),
        ("pkg.app.Job._on_done", 5, None),     # self._on_done passed on
        ("pkg.app._handler", 7, "high"),       # main's _handler is a local
        ("pkg.app.main", 9, None),
        ("pkg.app.main._inner", 10, None),     # a nested function passed by name
        ("pkg.compat._encoding", 3, None),     # either branch's definition may run
        ("pkg.compat._encoding", 6, None),
        ("pkg.console._stream", 5, None),
        ("pkg.console.main", 7, None),
    ]


def test_python_stub_declarations_are_not_findings(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, {
        "conv.py": "def _parse(x):\n    return x\ndef _unused():\n    return 1\ndef main():\n    return _parse(1)\n",
        "conv.pyi": "def _parse(x: int) -> int: ...\ndef _unused() -> int: ...\n",
    }), dead_code=True)
    files = {f.id: Path(f.path).name for f in graph.files}
    assert sorted((files[c.file], c.qualified_name, c.unreferenced) for c in graph.callables) == [
        ("conv.py", "conv._parse", None),
        ("conv.py", "conv._unused", "high"),
        ("conv.py", "conv.main", None),
        ("conv.pyi", "conv._parse", None),
        ("conv.pyi", "conv._unused", None),   # a declaration: the finding is the definition's
    ]


def test_python_override_in_a_class_whose_name_another_module_shares(tmp_path):
    # Two classes named Blueprint: the overriding method of the one deriving from Scaffold is
    # reached through Scaffold.run's self._check(), whichever of the two the walk met first.
    graph = _qov.analyze(write_tree(tmp_path, {
        "pkg/__init__.py": "",
        "pkg/scaffold.py": "class Scaffold:\n    def _check(self):\n        return 1\n"
                           "    def run(self):\n        return self._check()\n",
        "pkg/sansio.py": "from .scaffold import Scaffold\nclass Blueprint(Scaffold):\n"
                         "    def _check(self):\n        return 2\n",
        "pkg/blueprints.py": "from .sansio import Blueprint as SansioBlueprint\n"
                             "class Blueprint(SansioBlueprint):\n    pass\n",
        "pkg/app.py": "from .blueprints import Blueprint\ndef main():\n    return Blueprint().run()\n",
    }), dead_code=True)
    assert bands(graph)["pkg.sansio.Blueprint._check"] is None


# A class deriving from a class that only an import outside the tree names may override the
# methods that the outside code calls (flask's Request overrides werkzeug's
# _load_form_data; concurrent.futures' _SafeQueue the feeder hook of multiprocessing's
# Queue), directly or through a class of the tree deriving from it.
OUTSIDE_BASES = {
    "pkg/__init__.py": "",
    "pkg/base.py": "class Local:\n    def _helper(self):\n        return 0\n",
    "pkg/wrappers.py": (
        "from typing import Generic, TypeVar\n"
        "from werkzeug.wrappers import Request as RequestBase\n"
        "from multiprocessing import queues\n"
        "import socketserver\n"
        "from .base import Local\n"
        "T = TypeVar('T')\n"
        "class Request(RequestBase):\n    def _load_form_data(self):\n        return 1\n"
        "class _SafeQueue(queues.Queue):\n    def _on_queue_feeder_error(self, e, obj):\n        return 2\n"
        "class Handler(socketserver.BaseRequestHandler):\n    def _setup(self):\n        return 3\n"
        "class JsonRequest(Request):\n    def _parse_json(self):\n        return 4\n"
        "class Box(Generic[T]):\n    def _unused(self):\n        return 5\n"
        "class Mine(Local):\n    def _other(self):\n        return 6\n"
        "def run():\n    def _nested():\n        return 7\n    return 8\n"
    ),
}


@pytest.mark.parametrize("name, band", [
    ("pkg.wrappers.Request._load_form_data", None),     # base from-imported under an alias
    ("pkg.wrappers._SafeQueue._on_queue_feeder_error", None),  # base named through a module
    ("pkg.wrappers.Handler._setup", None),               # base of a plainly imported module
    ("pkg.wrappers.JsonRequest._parse_json", None),      # through a class of the tree
    ("pkg.wrappers.Box._unused", "high"),                # typing's Generic calls nothing
    ("pkg.wrappers.Mine._other", "high"),                # the base is the tree's own
    ("pkg.base.Local._helper", "high"),
    ("pkg.wrappers.run._nested", "high"),
])
def test_python_methods_of_classes_with_bases_outside_the_tree(tmp_path, name, band):
    graph = _qov.analyze(write_tree(tmp_path, OUTSIDE_BASES), dead_code=True)
    assert bands(graph)[name] == band


def test_python_self_call_without_a_method_reaches_the_subclasses(tmp_path):
    # Python 3.10's asyncio: Future binds _repr_info to a module function in its class body
    # and calls self._repr_info(); _OverlappedFuture overrides it with a method. A base calling
    # a hook only its subclasses define is the same case.
    graph = _qov.analyze(write_tree(tmp_path, {
        "aio/__init__.py": "",
        "aio/base_futures.py": "def _future_repr_info(future):\n    return [future._state]\n",
        "aio/futures.py": (
            "from . import base_futures\n"
            "class Future:\n"
            "    _repr_info = base_futures._future_repr_info\n"
            "    def __repr__(self):\n        return ' '.join(self._repr_info())\n"
            "class Base:\n"
            "    def run(self):\n        return self._hook()\n"
            "def main():\n    return Base().run()\n"
        ),
        "aio/windows_events.py": (
            "from . import futures\n"
            "class _OverlappedFuture(futures.Future):\n"
            "    def _repr_info(self):\n        return super()._repr_info()\n"
            "class _Waiter(_OverlappedFuture):\n"
            "    def _repr_info(self):\n        return 1\n"
            "class Impl(futures.Base):\n"
            "    def _hook(self):\n        return 2\n"
            "class Other:\n"
            "    def _hook(self):\n        return 3\n"
        ),
    }), dead_code=True, dead_code_confidence="medium")
    assert {n: b for n, b in bands(graph).items() if n.startswith("aio.windows_events")} == {
        "aio.windows_events._OverlappedFuture._repr_info": None,
        "aio.windows_events._Waiter._repr_info": None,   # a subclass's subclass
        "aio.windows_events.Impl._hook": None,
        "aio.windows_events.Other._hook": "medium",      # unrelated: only the name matches
    }


def test_python_mixin_method_that_the_method_order_picks(tmp_path):
    # unittest.mock's AsyncMock(AsyncMockMixin, ..., Mock): CallableMixin._mock_call runs
    # self._execute_mock_call(), which for an AsyncMock is AsyncMockMixin's, a sibling base.
    graph = _qov.analyze(write_tree(tmp_path, {"mock.py": (
        "class CallableMixin:\n"
        "    def _execute_mock_call(self):\n        return 1\n"
        "    def __call__(self):\n        return self._execute_mock_call()\n"
        "class AsyncMockMixin:\n"
        "    def _execute_mock_call(self):\n        return 2\n"
        "    def _unused(self):\n        return 3\n"
        "class Mock(CallableMixin):\n    pass\n"
        "class AsyncMock(AsyncMockMixin, Mock):\n    pass\n"
        "class Later(Mock, AsyncMockMixin):\n    pass\n"
    )}), dead_code=True)
    assert {n: b for n, b in bands(graph).items() if "Mixin." in n} == {
        "mock.CallableMixin._execute_mock_call": None,
        "mock.CallableMixin.__call__": None,
        "mock.AsyncMockMixin._execute_mock_call": None,   # first in AsyncMock's method order
        "mock.AsyncMockMixin._unused": "high",
    }


def test_python_abstract_declaration_lives_with_its_implementation(tmp_path):
    # tornado's WebSocketProtocol declares _process_server_headers abstract; the client's call
    # reaches the implementation of WebSocketProtocol13 alone. An implementation nothing
    # calls leaves its declaration dead.
    graph = _qov.analyze(write_tree(tmp_path, {"ws.py": (
        "import abc\n"
        "class WebSocketProtocol(abc.ABC):\n"
        "    @abc.abstractmethod\n    def _process_server_headers(self, key):\n        raise NotImplementedError()\n"
        "    @abc.abstractmethod\n    def _start_pinging(self):\n        raise NotImplementedError()\n"
        "class WebSocketProtocol13(WebSocketProtocol):\n"
        "    def _process_server_headers(self, key):\n        return key\n"
        "    def _start_pinging(self):\n        return 1\n"
        "class Connection:\n"
        "    def __init__(self, protocol):\n        self.protocol = protocol\n"
        "    def _headers_received(self):\n        self.protocol._process_server_headers(1)\n"
        "def main():\n    Connection(WebSocketProtocol13())._headers_received()\n"
    )}), dead_code=True, dead_code_confidence="low")
    found = {n: b for n, b in bands(graph).items() if "WebSocketProtocol" in n}
    assert found["ws.WebSocketProtocol._process_server_headers"] is None
    assert found["ws.WebSocketProtocol13._process_server_headers"] is None
    assert found["ws.WebSocketProtocol13._start_pinging"] is not None
    assert found["ws.WebSocketProtocol._start_pinging"] is not None


def test_python_properties_read_as_attributes_are_alive(tmp_path):
    # Cut from werkzeug and urllib3: a property runs where an attribute of its name is read or
    # written, whatever object it is read on; one whose name no attribute uses is a finding, as
    # is one whose name is only called (`context.keys()`, a dict's method).
    graph = _qov.analyze(write_tree(tmp_path, {"r.py": (
        "class Response:\n"
        "    @property\n"
        "    def status(self):\n"
        "        return self._status\n\n"
        "    @property\n"
        "    def options(self):\n"
        "        return 0\n\n"
        "    @options.setter\n"
        "    def options(self, value):\n"
        "        self._options = value\n\n"
        "    @property\n"
        "    def _unused(self):\n"
        "        return 1\n\n"
        "    @property\n"
        "    def keys(self):\n"
        "        return []\n\n\n"
        "def main(rv, context):\n"
        "    context.options |= 4\n"
        "    context.keys()\n"
        "    return rv.status\n"
    )}), dead_code=True, dead_code_confidence="low")
    got = {(c.qualified_name, c.start_line): c.unreferenced for c in graph.callables}
    assert got == {("r.Response.status", 3): None, ("r.Response.options", 7): None, ("r.Response.options", 11): None,
                   ("r.Response._unused", 15): "medium", ("r.Response.keys", 19): "medium",
                   ("r.main", 23): None}


def test_python_methods_looked_up_by_a_built_name(tmp_path):
    # Cut from ast.NodeVisitor, docutils' writers and cmd.Cmd: getattr of a name built from a
    # literal start ("visit_" + ..., f"depart_{...}", "do_%s" % ...) calls the methods of that
    # start; a method whose name only begins like it (`visitor`) is not one of them.
    graph = _qov.analyze(write_tree(tmp_path, {"v.py": (
        "class NodeVisitor:\n"
        "    def visit(self, node):\n"
        "        method = 'visit_' + type(node).__name__\n"
        "        return getattr(self, method, self.generic_visit)(node)\n\n"
        "    def generic_visit(self, node):\n"
        "        return node\n\n\n"
        "class CodeGenerator(NodeVisitor):\n"
        "    def visit_Getitem(self, node):\n"
        "        return 1\n\n"
        "    def depart(self, node):\n"
        "        return getattr(self, f'depart_{node.tagname}')(node)\n\n"
        "    def depart_row(self, node):\n"
        "        return 2\n\n"
        "    def visitor(self):\n"
        "        return 3\n\n"
        "    def _unused(self):\n"
        "        return 4\n\n\n"
        "class Cmd:\n"
        "    def onecmd(self, line):\n"
        "        return getattr(self, 'do_%s' % line)()\n\n"
        "    def do_quit(self):\n"
        "        return 5\n\n\n"
        # sqlparse's filters: str.format, and the name's case changed on the way.
        "class ReindentFilter:\n"
        "    def _process(self, tlist):\n"
        "        func_name = '_process_{cls}'.format(cls=type(tlist).__name__)\n"
        "        return getattr(self, func_name.lower(), self._process_default)(tlist)\n\n"
        "    def _strip(self, tlist):\n"
        "        return getattr(self, '_stripws_{}'.format(tlist).lower())(tlist)\n\n"
        "    def _process_parenthesis(self, tlist):\n"
        "        return 6\n\n"
        "    def _stripws_default(self, tlist):\n"
        "        return 7\n\n"
        "    def _process_default(self, tlist):\n"
        "        return 8\n\n\n"
        # urllib's FancyURLopener: the literal starts a chain of additions.
        "class FancyURLopener:\n"
        "    def http_error_401(self, url):\n"
        "        name = 'retry_' + self.type + '_basic_auth'\n"
        "        return getattr(self, name)(url)\n\n"
        "    def retry_http_basic_auth(self, url):\n"
        "        return 9\n\n\n"
        "def main():\n"
        "    CodeGenerator().visit(None)\n"
        "    CodeGenerator().depart(None)\n"
        "    Cmd().onecmd('quit')\n"
        "    ReindentFilter()._process(None)\n"
        "    ReindentFilter()._strip(None)\n"
        "    FancyURLopener().http_error_401('u')\n"
    )}), dead_code=True, dead_code_confidence="low")
    got = bands(graph)
    assert [got[f"v.{name}"] for name in ("CodeGenerator.visit_Getitem", "CodeGenerator.depart_row", "Cmd.do_quit",
                                          "ReindentFilter._process_parenthesis", "ReindentFilter._stripws_default",
                                          "FancyURLopener.retry_http_basic_auth")] == [None] * 6
    assert (got["v.CodeGenerator.visitor"], got["v.CodeGenerator._unused"]) == ("medium", "high")


def test_python_call_on_an_untyped_attribute_keeps_every_method_of_the_name(tmp_path):
    # asyncio's StreamWriter calls self._protocol._get_close_waiter(self) on whichever
    # protocol it was given; its protocol classes derive from asyncio's own Protocol class,
    # which declares no abstract methods as typing's Protocol does.
    graph = _qov.analyze(write_tree(tmp_path, {
        "aio/__init__.py": "",
        "aio/protocols.py": "class BaseProtocol:\n    pass\nclass Protocol(BaseProtocol):\n    pass\n",
        "aio/streams.py": (
            "from . import protocols\n"
            "class FlowControlMixin(protocols.Protocol):\n"
            "    def _get_close_waiter(self, stream):\n        raise NotImplementedError\n"
            "class StreamReaderProtocol(FlowControlMixin, protocols.Protocol):\n"
            "    def _get_close_waiter(self, stream):\n        return self._closed\n"
            "class StreamWriter:\n"
            "    def __init__(self, protocol):\n        self._protocol = protocol\n"
            "    async def wait_closed(self):\n        await self._protocol._get_close_waiter(self)\n"
        ),
        "aio/subprocess.py": (
            "from . import streams\nfrom . import protocols\n"
            "class SubprocessStreamProtocol(streams.FlowControlMixin, protocols.SubprocessProtocol):\n"
            "    def _get_close_waiter(self, stream):\n        return 1\n"
        ),
    }), dead_code=True)
    assert {n: b for n, b in bands(graph).items() if "_get_close_waiter" in n} == {
        "aio.streams.FlowControlMixin._get_close_waiter": None,
        "aio.streams.StreamReaderProtocol._get_close_waiter": None,
        "aio.subprocess.SubprocessStreamProtocol._get_close_waiter": None,
    }


def test_python_framework_handler(low):
    assert bands(low)["web.list_items"] is None  # live through its entry node


def test_threshold_and_summary(python_tree, low):
    marked_low = [n for n, b in bands(low).items() if b]
    high = _qov.analyze(python_tree, dead_code=True)
    marked_high = {n: b for n, b in bands(high).items() if b}
    assert set(marked_high.values()) == {"high"}
    assert set(marked_high) < set(marked_low)
    withheld = len(marked_low) - len(marked_high)
    (dead_code_line,) = [n for n in high.notices if n.startswith("qov: dead-code:")]
    assert dead_code_line == (
        f"qov: dead-code: {len(marked_high)} callable(s) marked unreferenced at high confidence, "
        f"{withheld} withheld \u2014 BEST EFFORT, every finding is a hypothesis")
    assert all(c.unreferenced is None for c in _qov.analyze(python_tree).callables)


def test_candidates_withheld_unjudged_are_counted(tmp_path):
    # A library with no root: what only dead code calls is withheld before it is judged, as
    # the roots cover none of the language. The summary's "withheld" counts findings below
    # the threshold only; a line of their own counts these, per language and reason.
    root = write_tree(tmp_path, {"lib.py": "def a():\n    b()\n\n\ndef b():\n    c()\n\n\ndef c():\n    pass\n"})
    graph = _qov.analyze(root, dead_code=True, dead_code_confidence="low")
    assert [n for n in graph.notices if n.startswith("qov: dead-code:")] == [
        "qov: dead-code: 1 callable(s) marked unreferenced at low confidence, 0 withheld \u2014 BEST EFFORT, every "
        "finding is a hypothesis",
        "qov: dead-code: 2 more candidate(s) withheld unjudged (not in the counts above): python 2 (no-roots)"]
    assert bands(graph) == {"lib.a": "medium", "lib.b": None, "lib.c": None}


def test_tests_included(python_tree):
    graph = _qov.analyze(python_tree, dead_code=True, include_tests=True)
    assert bands(graph)["test_app._unused_fixture_helper"] == "high"


def test_marks_reach_every_rendering(python_tree):
    graph = _qov.analyze(python_tree, dead_code=True, filter=["_dead_private"])
    assert [(c.qualified_name, c.unreferenced) for c in graph.callables] == [("app._dead_private", "high")]
    (node,) = json.loads(graph.to_json())["callables"].values()
    assert node["unreferenced"] == "high"
    assert "unreferenced" in graph.to_dot()
    assert '<data key="unreferenced">high</data>' in graph.to_graphml()


def test_user_patterns(python_tree, tmp_path):
    config = tmp_path / "roots.toml"
    config.write_text('roots = ["^app\\\\.public_dead$", "no-such-name"]\n' + ALLOW)
    graph = _qov.analyze(python_tree, dead_code=True, dead_code_confidence="low", roots=config,
                         ignore_names=["_dead_caller"])
    marked = {n for n, b in bands(graph).items() if b}
    assert "app.public_dead" not in marked     # a configured root
    assert "app._dead_caller" not in marked    # ignored by name
    assert "app._dead_private" in marked


@pytest.mark.parametrize("options, message", [
    ({"ignore_names": ["("]}, "running dead-code analysis: invalid regex pattern '(': "),
    ({"filter": ["glob:["]}, "running dead-code analysis: invalid glob pattern '[': "),
    ({"ignore_attributes": ["a("]}, "running dead-code analysis: invalid regex pattern 'a(': "),
])
def test_bad_patterns_fail_the_step(python_tree, options, message):
    with pytest.raises(_qov.QovError) as info:
        _qov.analyze(python_tree, dead_code=True, **options)
    assert str(info.value).startswith(message)


def test_ignore_attributes_note(tmp_path):
    root = write_tree(tmp_path / "plain", {"m.py": "def _f():\n    return 1\n"})
    graph = _qov.analyze(root, dead_code=True, ignore_attributes=["deprecated"])
    assert graph.notices[-3] == (
        "note: --ignore-attributes matched nothing \u2014 no callable in this run carries attributes "
        "(attribute capture: cpp, csharp, java, javascript, kotlin, php, python, rust, typescript)")


def test_report_unreferenced_ends_the_run(python_tree):
    graph = _qov.analyze(python_tree, report_unreferenced=True, dead_code=True, filter=["nothing"])
    assert len(graph.callables) == len(_qov.analyze(python_tree).callables)
    assert all(c.unreferenced is None for c in graph.callables)
    assert not any(line.startswith("qov: dead-code:") for line in graph.notices)


def test_objective_c_runtime_callbacks_are_roots(tmp_path):
    # Selectors keep their colons; the runtime's callbacks are listed by their first keyword.
    graph = _qov.analyze(write_tree(tmp_path, {"AppDelegate.m": (
        "#import <Cocoa/Cocoa.h>\n"
        "@implementation AppDelegate\n"
        "- (void)applicationDidFinishLaunching:(NSNotification *)note { [self prepare]; }\n"
        "- (NSInteger)numberOfRowsInTableView:(NSTableView *)view { return 0; }\n"
        "- (void)viewDidLoad { }\n"
        "- (void)prepare { }\n"
        "- (void)unusedHelper:(id)x { }\n"
        "@end\n"
        "int main(void) { return 0; }\n"
    )}), dead_code=True, dead_code_confidence="low")
    assert bands(graph) == {
        "AppDelegate::applicationDidFinishLaunching:": None,
        "AppDelegate::numberOfRowsInTableView:": None,
        "AppDelegate::viewDidLoad": None,
        "AppDelegate::prepare": None,
        "AppDelegate::unusedHelper:": "medium",
        "main": None,
    }


def test_a_callee_of_dead_code_is_no_surer_than_its_callers(tmp_path):
    # `A.render` is reported at low: `self.render()` in C is ambiguous between A's and B's.
    # `A._format`, reached only from it, is on its own facts a medium finding, but it is no
    # more certainly dead than the only code that calls it. A callee is reported one step
    # below its least certain dead caller: medium when all are high, low under a medium one
    # (what a public finding calls: the public callable may be called from outside the tree).
    graph = _qov.analyze(write_tree(tmp_path, {"m.py": (
        "class A:\n"
        "    def render(self):\n"
        "        return self._format()\n\n"
        "    def _format(self):\n"
        "        return 1\n\n\n"
        "class B:\n"
        "    def render(self):\n"
        "        return 2\n\n\n"
        "class C:\n"
        "    def show(self):\n"
        "        return self.render()\n\n\n"
        "def main():\n"
        "    return _live() + _also_live()\n\n\n"
        "def _live():\n"
        "    return 3\n\n\n"
        "def _also_live():\n"
        "    return 4\n"
    ), "tags.py": (
        # Cut from packaging: the public `sys_tags` is what the library's users call; nothing in
        # the tree does, so it is a medium finding, but what it calls runs whenever it does.
        "def sys_tags():\n"
        "    yield from cpython_tags()\n\n\n"
        "def cpython_tags():\n"
        "    return _cpython_abis()\n\n\n"
        "def _cpython_abis():\n"
        "    return [_is_threaded_cpython()]\n\n\n"
        "def _is_threaded_cpython():\n"
        "    return False\n"
    ), "chain.py": (
        # Cut from re: the interpreter calls _subx; what it calls in turn is only as dead as it.
        "def _subx(template):\n    return _compile_repl(template)\n\n\n"
        "def _compile_repl(repl):\n    return _parse_template(repl)\n\n\n"
        "def _parse_template(source):\n    return source\n\n\n"
        # Called by _subx (high) and by the public expand (medium): it may run.
        "def expand(template):\n    return _expand_template(template)\n\n\n"
        "def _expand(template):\n    return _expand_template(template)\n\n\n"
        "def _expand_template(template):\n    return template\n\n\n"
        "def sub(pattern):\n    return _compile(pattern) + _cache(pattern)\n\n\n"
        "def _compile(pattern):\n    return pattern\n\n\n"
        "def _cache(pattern):\n    return pattern\n\n\n"
        "sub(1)\n"
    )}), dead_code=True, dead_code_confidence="low")
    got = bands(graph)
    assert (got["m.A.render"], got["m.A._format"]) == ("low", "low")
    assert got["m.main"] is None and got["m._live"] is None
    assert [got[f"tags.{name}"] for name in ("sys_tags", "cpython_tags", "_cpython_abis", "_is_threaded_cpython")] == [
        "medium", "low", "low", "low"]
    assert [got[f"chain.{name}"] for name in ("_subx", "_compile_repl", "_parse_template", "_expand_template")] == [
        "high", "medium", "low", "low"]


# TypeScript code that is handed on rather than called, cut from immer, rxjs and mobx:
# a callback argument, a function stored in members or defaulted to, an object literal's
# methods (Proxy traps), a class constructed in another module, at top level or by a
# subclass's super(...), a JSX component, getters and setters used as members, a callback
# stored in a member, a subclass's override of a method its base calls, the public members
# of an exported class or of one implementing an interface or extending a class from outside
# the tree, a function called in an inline event handler, a method called on an object cast
# to its class, typed by a type alias or handed on as a member, and the methods the runtime calls (toJSON, valueOf,
# Symbol.iterator).
# Nothing names `unusedHelper` or the getter `isStale`.
TS_HANDED_ON = {
    "scope.ts": (
        "import { die } from './common'\n"
        "export function leaveScope(scope: any) {\n"
        "  scope.drafts_.forEach(revokeDraft)\n"
        "  scope.drafts_ = null\n"
        "}\n"
        "function revokeDraft(draft: any) { draft.revoked_ = true }\n"
        "export function freeze(obj: any) {\n"
        "  obj.set = obj.add = obj.clear = obj.delete = dontMutateFrozenCollections as any\n"
        "}\n"
        "function dontMutateFrozenCollections() { die(2) }\n"
        "function unusedHelper() { return 1 }\n"
        "export function distinctUntilChanged(comparator?: (a: any, b: any) => boolean) {\n"
        "  comparator = comparator ?? defaultCompare\n"
        "  return comparator\n"
        "}\n"
        "function defaultCompare(a: any, b: any) { return a === b }\n"
    ),
    "proxy.ts": (
        "export const objectTraps: ProxyHandler<any> = {\n"
        "  ownKeys(state) { return Reflect.ownKeys(state.base_) },\n"
        "  deleteProperty(state, prop: string) { return delete state.copy_[prop] },\n"
        "}\n"
    ),
    "common.ts": "export function die(error: number): never { throw new Error(String(error)) }\n",
    "Subscription.ts": (
        "type TeardownLogic = Subscription | (() => void)\n"
        "export class Subscription {\n"
        "  constructor(private initialTeardown?: () => void) {}\n"
        "  unsubscribe(): void { this._removeParent(this) }\n"
        "  add(teardown: unknown) { (teardown as Subscription)._addParent(this) }\n"
        "  has(teardown: TeardownLogic) { return teardown instanceof Subscription && teardown._hasParent(this) }\n"
        "  private _hasParent(parent: Subscription) { return false }\n"
        "  private _addParent(parent: Subscription) { return parent }\n"
        "  private _removeParent(parent: Subscription) { return parent }\n"
        "  private _neverCalled() { return 0 }\n"
        "}\n"
    ),
    "operate.ts": (
        "import { Subscription } from './Subscription'\n"
        "const arrReducer = (arr: any[], value: any) => (arr.push(value), arr)\n"
        "export function toArray(source: any[]) {\n"
        "  const sub = new Subscription()\n"
        "  return source.reduce(arrReducer, [])\n"
        "}\n"
    ),
    "value.ts": (
        "class ObservableValue<T> {\n"
        "  constructor(private value_: T) {}\n"
        "  toJSON() { return this.value_ }\n"
        "  valueOf(): T { return this.value_ }\n"
        "  [Symbol.iterator]() { return [this.value_][Symbol.iterator]() }\n"
        "}\n"
        "export function box<T>(value: T) { return new ObservableValue(value) }\n"
    ),
    "immer.ts": (
        "import { Immer } from './immerClass'\n"
        "const immer = new Immer()\n"
        "export const produce = immer.produce\n"
    ),
    "immerClass.ts": (
        "export class Immer {\n"
        "  constructor(config?: { autoFreeze?: boolean }) {}\n"
        "  produce(base: any) { return base }\n"
        "}\n"
    ),
    "AsyncAction.ts": (
        "class Action<T> {\n  constructor(scheduler: any) {}\n}\n"
        "export class AsyncAction<T> extends Action<T> {\n"
        "  constructor(protected scheduler: any) { super(scheduler) }\n"
        "}\n"
        "export function asyncScheduler() { return new AsyncAction(1) }\n"
    ),
    "VirtualTimeScheduler.ts": (
        "class VirtualAction {\n"
        "  private static sortActions(a: any, b: any) { return a.delay - b.delay }\n"
        "}\n"
        "export function flush(actions: any[]) { return actions.sort(VirtualAction.sortActions) }\n"
    ),
    "atom.ts": (
        "class Atom {\n"
        "  flags_ = 0\n"
        "  get isBeingObserved(): boolean { return (this.flags_ & 1) !== 0 }\n"
        "  set isBeingObserved(v: boolean) { this.flags_ = v ? 1 : 0 }\n"
        "  get isStale(): boolean { return false }\n"
        "}\n"
        "export function createAtom() { return new Atom() }\n"
    ),
    "observable.ts": (
        "export function startBatch(observable: any) {\n"
        "  if (!observable.isBeingObserved) observable.isBeingObserved = true\n"
        "}\n"
    ),
    "socket.ts": (
        "export function connect(socket: any, subscriber: any) {\n"
        "  socket.onopen = (evt: Event) => { subscriber.next(evt) }\n"
        "}\n"
    ),
    "Observable.ts": (
        "export class Observable<T> {\n"
        "  subscribe(s: any) { return this._trySubscribe(s) }\n"
        "  protected _trySubscribe(s: any) { return this._subscribe(s) }\n"
        "  protected _subscribe(s: any) { return 1 }\n"
        "}\n"
        "export function subscribeTo(o: Observable<any>) { return o.subscribe(1) }\n"
    ),
    "Subject.ts": (
        "import { Observable } from './Observable'\n"
        "export class Subject<T> extends Observable<T> {\n"
        "  protected _subscribe(s: any) { return 2 }\n"
        "  private _unused() { return 3 }\n"
        "}\n"
    ),
    "ajax.ts": (
        "export function fromAjax(xhr: any, destination: any) {\n"
        "  const emitError = (status?: number) => { destination.error(status) }\n"
        "  xhr.addEventListener('error', (e: any) => { emitError() })\n"
        "}\n"
    ),
    "mapset.ts": (
        "interface Observer<T> { next(value: T): void }\n"
        "class ConsumerObserver<T> implements Observer<T> {\n"
        "  next(value: T): void {}\n"
        "}\n"
        "export function enableMapSet() {\n"
        "  class DraftMap extends Map {\n"
        "    clear(): void { this.assertUnrevoked_() }\n"
        "    assertUnrevoked_() { return true }\n"
        "    private secret_() { return 1 }\n"
        "  }\n"
        "  return [new DraftMap(), new ConsumerObserver()]\n"
        "}\n"
    ),
    "view.tsx": (
        "function Badge(props: { n: number }) { return <b>{props.n}</b> }\n"
        "export function Panel() { return <div><Badge n={1} /></div> }\n"
    ),
}


@pytest.mark.parametrize("name, band", [
    ("revokeDraft", None),                   # a callback argument
    ("dontMutateFrozenCollections", None),   # stored in members
    ("defaultCompare", None),                # a default for a parameter
    ("ownKeys", None),                       # an object literal's method, a Proxy trap
    ("deleteProperty", None),
    ("arrReducer", None),                    # passed to reduce
    ("Subscription.constructor", None),      # `new` of a class another module defines
    ("ObservableValue.toJSON", None),        # called by JSON.stringify
    ("ObservableValue.valueOf", None),       # called by the runtime's conversions
    ("ObservableValue.[Symbol.iterator]", None),  # called by for-of and spreads
    ("Badge", None),                         # a JSX component
    ("Immer.constructor", None),             # `new` at a module's top level
    ("Action.constructor", None),            # super(...) of a subclass
    ("Atom.isBeingObserved", None),          # a getter and setter read and written as members
    ("connect.onopen", None),                # a callback stored in an object's member
    ("Atom.isStale", "medium"),              # a getter no member access names
    ("Subject._subscribe", None),            # overrides what the base class calls on `this`
    ("Subject._unused", "medium"),           # overrides nothing
    ("Subscription.unsubscribe", None),      # a public method of an exported class
    ("Subscription._removeParent", None),    # called by it
    ("Subscription._neverCalled", "medium"),  # private and named nowhere
    ("Subscription._addParent", None),       # called on an object cast to its class
    ("Subscription._hasParent", None),       # called on a parameter typed by a type alias
    ("VirtualAction.sortActions", None),     # handed to sort as a member
    ("fromAjax.emitError", None),            # called by a handler handed to addEventListener
    ("DraftMap.clear", None),                # overrides a method of a class outside the tree
    ("ConsumerObserver.next", None),         # implements an interface's method
    ("DraftMap.secret_", "medium"),          # private, so no outside code calls it
    ("unusedHelper", "medium"),              # named nowhere
])
def test_typescript_values_handed_on_keep_code_alive(tmp_path, name, band):
    graph = _qov.analyze(write_tree(tmp_path, TS_HANDED_ON), dead_code=True, dead_code_confidence="medium")
    assert bands(graph)[name] == band


# Ruby accessors run wherever a member of their name is called on some object or read bare
# in a method (which is no call site): `items` and `total` are read, `note=` written, and
# nothing names `unused`.
RUBY_ACCESSORS = {
    "lib/shop/order.rb": (
        "class Order\n  attr_reader :items, :total, :unused\n  attr_writer :note\n"
        "  def count\n    items.size\n  end\nend\n"
    ),
    "lib/shop/cart.rb": "class Cart\n  def sum(order)\n    order.total\n  end\n  def mark(x)\n    x.note = 1\n  end\nend\n",
}


def test_ruby_accessors_live_where_their_names_are_used(tmp_path):
    got = bands(_qov.analyze(write_tree(tmp_path, RUBY_ACCESSORS), dead_code=True, dead_code_confidence="low"))
    assert [got[f"Order::{name}"] for name in ("items", "total", "note=")] == [None, None, None]
    assert got["Order::unused"] is not None


# The same shapes in the other languages: a dead function is marked, live, exported,
# test and allowed callables are not. Marked at "low" so that the language's own evidence
# (missing visibility or attributes) cannot hide a mark.
OTHER_TREES = {
    "javascript": {
        "app.js": (
            "export function exportedApi() { return 4; }\n"
            "function main() { return liveHelper(); }\n"
            "function liveHelper() { return 1; }\n"
            "function deadFn() { return 2; }\n"
            "function deadCaller() { return onlyByDead(); }\n"
            "function onlyByDead() { return 5; }\n"
            "function cycleA(n) { return cycleB(n - 1); }\n"
            "function cycleB(n) { return cycleA(n); }\n"
            "function allowedDead() { return 6; }\n"
            "main();\n"
        ),
        "server.js": "const app = require('express')();\napp.get('/items', function listItems(req, res) { res.send([]); });\n",
        "app.test.js": "test('main', () => { main(); });\n",
    },
    "typescript": {
        "app.ts": (
            "export function exportedApi(): number { return 4; }\n"
            "function main(): number { return liveHelper(); }\n"
            "function liveHelper(): number { return 1; }\n"
            "function deadFn(): number { return 2; }\n"
            "function deadCaller(): number { return onlyByDead(); }\n"
            "function onlyByDead(): number { return 5; }\n"
            "function cycleA(n: number): number { return cycleB(n - 1); }\n"
            "function cycleB(n: number): number { return cycleA(n); }\n"
            "function allowedDead(): number { return 6; }\n"
            "function tableFn(): number { return 7; }\n"
            "function shortFn(): number { return 8; }\n"
            "export const HANDLERS = { a: tableFn, shortFn };\n"
            "main();\n"
        ),
    },
    "go": {
        "main.go": (
            "package main\n\n"
            "func main() { liveHelper() }\n\n"
            "func liveHelper() int { return 1 }\n\n"
            "func deadFn() int { return 2 }\n\n"
            "func deadCaller() int { return onlyByDead() }\n\n"
            "func onlyByDead() int { return 5 }\n\n"
            "func cycleA(n int) int { return cycleB(n - 1) }\n\n"
            "func cycleB(n int) int { return cycleA(n) }\n\n"
            "func allowedDead() int { return 6 }\n"
        ),
        "main_test.go": "package main\n\nimport \"testing\"\n\nfunc TestMain2(t *testing.T) { main() }\n",
    },
    "rust": {
        "src/main.rs": (
            "pub use crate::api::exported_api;\n"
            "mod api;\n"
            "fn main() { live_helper(); }\n"
            "fn live_helper() -> i32 { 1 }\n"
            "fn dead_fn() -> i32 { 2 }\n"
            "fn dead_caller() -> i32 { only_by_dead() }\n"
            "fn only_by_dead() -> i32 { 5 }\n"
            "fn cycle_a(n: i32) -> i32 { cycle_b(n - 1) }\n"
            "fn cycle_b(n: i32) -> i32 { cycle_a(n) }\n"
            "fn allowed_dead() -> i32 { 6 }\n"
            "#[test]\nfn checks_main() { main(); }\n"
        ),
        "src/api.rs": "pub fn exported_api() -> i32 { 4 }\n",
    },
    "java": {
        "App.java": (
            "public class App {\n"
            "  public static void main(String[] args) { liveHelper(); }\n"
            "  private static int liveHelper() { return 1; }\n"
            "  private static int deadFn() { return 2; }\n"
            "  private static int deadCaller() { return onlyByDead(); }\n"
            "  private static int onlyByDead() { return 5; }\n"
            "  private static int cycleA(int n) { return cycleB(n - 1); }\n"
            "  private static int cycleB(int n) { return cycleA(n); }\n"
            "  private static int allowedDead() { return 6; }\n"
            "}\n"
        ),
        "AppTest.java": "public class AppTest {\n  @Test\n  public void checksMain() { App.main(null); }\n}\n",
    },
    "c": {
        "main.c": (
            "static int live_helper(void) { return 1; }\n"
            "static int dead_fn(void) { return 2; }\n"
            "static int only_by_dead(void) { return 5; }\n"
            "static int dead_caller(void) { return only_by_dead(); }\n"
            "static int cycle_b(int n);\n"
            "static int cycle_a(int n) { return cycle_b(n - 1); }\n"
            "static int cycle_b(int n) { return cycle_a(n); }\n"
            "static int allowed_dead(void) { return 6; }\n"
            "int main(void) { return live_helper(); }\n"
        ),
        "tests/test_main.c": (
            "int main(void);\n"
            "void test_main(void) { main(); }\n"
        ),
    },
    "cpp": {
        "main.cpp": (
            "namespace app {\n"
            "int live_helper() { return 1; }\n"
            "int dead_fn() { return 2; }\n"
            "int only_by_dead() { return 5; }\n"
            "int dead_caller() { return only_by_dead(); }\n"
            "int cycle_b(int n);\n"
            "int cycle_a(int n) { return cycle_b(n - 1); }\n"
            "int cycle_b(int n) { return cycle_a(n); }\n"
            "int allowed_dead() { return 6; }\n"
            "}\n"
            "int main() { return app::live_helper(); }\n"
        ),
        "tests/test_main.cpp": (
            "int main();\n"
            "void test_main() { main(); }\n"
        ),
    },
    "csharp": {
        "App.cs": (
            "public class App {\n"
            "  public static void Main(string[] args) { LiveHelper(); }\n"
            "  private static int LiveHelper() { return 1; }\n"
            "  private static int DeadFn() { return 2; }\n"
            "  private static int DeadCaller() { return OnlyByDead(); }\n"
            "  private static int OnlyByDead() { return 5; }\n"
            "  private static int CycleA(int n) { return CycleB(n - 1); }\n"
            "  private static int CycleB(int n) { return CycleA(n); }\n"
            "  private static int AllowedDead() { return 6; }\n"
            "}\n"
        ),
        "AppTests.cs": (
            "public class AppTests {\n"
            "  [Fact]\n"
            "  public void ChecksMain() { App.Main(null); }\n"
            "}\n"
        ),
    },
    "kotlin": {
        "App.kt": (
            "fun main() { liveHelper() }\n"
            "private fun liveHelper(): Int = 1\n"
            "private fun deadFn(): Int = 2\n"
            "private fun deadCaller(): Int = onlyByDead()\n"
            "private fun onlyByDead(): Int = 5\n"
            "private fun cycleA(n: Int): Int = cycleB(n - 1)\n"
            "private fun cycleB(n: Int): Int = cycleA(n)\n"
            "private fun allowedDead(): Int = 6\n"
        ),
        "AppTest.kt": (
            "class AppTest {\n"
            "  @Test\n"
            "  fun checksMain() { main() }\n"
            "}\n"
        ),
    },
    "php": {
        "app.php": (
            "<?php\n"
            "function main() { return live_helper(); }\n"
            "function live_helper() { return 1; }\n"
            "function dead_fn() { return 2; }\n"
            "function dead_caller() { return only_by_dead(); }\n"
            "function only_by_dead() { return 5; }\n"
            "function cycle_a($n) { return cycle_b($n - 1); }\n"
            "function cycle_b($n) { return cycle_a($n); }\n"
            "function allowed_dead() { return 6; }\n"
            "main();\n"
        ),
        "tests/AppTest.php": (
            "<?php\n"
            "class AppTest {\n"
            "  public function test_main() { main(); }\n"
            "}\n"
        ),
    },
    "ruby": {
        "app.rb": (
            "def main\n"
            "  live_helper()\n"
            "end\n"
            "\n"
            "def live_helper\n"
            "  1\n"
            "end\n"
            "\n"
            "def dead_fn\n"
            "  2\n"
            "end\n"
            "\n"
            "def dead_caller\n"
            "  only_by_dead()\n"
            "end\n"
            "\n"
            "def only_by_dead\n"
            "  5\n"
            "end\n"
            "\n"
            "def cycle_a(n)\n"
            "  cycle_b(n - 1)\n"
            "end\n"
            "\n"
            "def cycle_b(n)\n"
            "  cycle_a(n)\n"
            "end\n"
            "\n"
            "def allowed_dead\n"
            "  6\n"
            "end\n"
            "\n"
            "main()\n"
        ),
        "test/app_test.rb": (
            "def test_main\n"
            "  main()\n"
            "end\n"
        ),
    },
    "swift": {
        "main.swift": (
            "func main() { liveHelper() }\n"
            "private func liveHelper() -> Int { return 1 }\n"
            "private func deadFn() -> Int { return 2 }\n"
            "private func deadCaller() -> Int { return onlyByDead() }\n"
            "private func onlyByDead() -> Int { return 5 }\n"
            "private func cycleA(_ n: Int) -> Int { return cycleB(n - 1) }\n"
            "private func cycleB(_ n: Int) -> Int { return cycleA(n) }\n"
            "private func allowedDead() -> Int { return 6 }\n"
        ),
        "Tests/AppTests.swift": (
            "class AppTests {\n"
            "  func test_main() { main() }\n"
            "}\n"
        ),
    },
    "scala": {
        "App.scala": (
            "object App {\n"
            "  def main(args: Array[String]): Unit = liveHelper()\n"
            "  private def liveHelper(): Int = 1\n"
            "  private def deadFn(): Int = 2\n"
            "  private def deadCaller(): Int = onlyByDead()\n"
            "  private def onlyByDead(): Int = 5\n"
            "  private def cycleA(n: Int): Int = cycleB(n - 1)\n"
            "  private def cycleB(n: Int): Int = cycleA(n)\n"
            "  private def allowedDead(): Int = 6\n"
            "}\n"
        ),
        "AppTest.scala": (
            "class AppTest {\n"
            "  def test_main(): Unit = App.main(Array())\n"
            "}\n"
        ),
    },
    "dart": {
        "main.dart": (
            "void main() { liveHelper(); }\n"
            "int liveHelper() { return 1; }\n"
            "int deadFn() { return 2; }\n"
            "int deadCaller() { return onlyByDead(); }\n"
            "int onlyByDead() { return 5; }\n"
            "int cycleA(int n) { return cycleB(n - 1); }\n"
            "int cycleB(int n) { return cycleA(n); }\n"
            "int allowedDead() { return 6; }\n"
        ),
        "test/main_test.dart": "void test_main() { main(); }\n",
    },
    "bash": {
        "app.sh": (
            "live_helper() { echo 1; }\n"
            "dead_fn() { echo 2; }\n"
            "dead_caller() { only_by_dead; }\n"
            "only_by_dead() { echo 5; }\n"
            "cycle_a() { cycle_b; }\n"
            "cycle_b() { cycle_a; }\n"
            "allowed_dead() { echo 6; }\n"
            "main() { live_helper; }\n"
            "main \"$@\"\n"
        ),
    },
    "lua": {
        "app.lua": (
            "local function live_helper() return 1 end\n"
            "local function dead_fn() return 2 end\n"
            "local function only_by_dead() return 5 end\n"
            "local function dead_caller() return only_by_dead() end\n"
            "local cycle_b\n"
            "local function cycle_a(n) return cycle_b(n - 1) end\n"
            "function cycle_b(n) return cycle_a(n) end\n"
            "local function allowed_dead() return 6 end\n"
            "function main() return live_helper() end\n"
            "main()\n"
        ),
    },
    "elixir": {
        "lib/app.ex": (
            "defmodule App do\n"
            "  def start(_type, _args), do: live_helper()\n"
            "  defp live_helper, do: 1\n"
            "  defp dead_fn, do: 2\n"
            "  defp dead_caller, do: only_by_dead()\n"
            "  defp only_by_dead, do: 5\n"
            "  defp cycle_a(n), do: cycle_b(n - 1)\n"
            "  defp cycle_b(n), do: cycle_a(n)\n"
            "  defp allowed_dead, do: 6\n"
            "end\n"
        ),
    },
    "erlang": {
        "app.erl": (
            "-module(app).\n"
            "-export([start/0]).\n"
            "start() -> live_helper().\n"
            "live_helper() -> 1.\n"
            "dead_fn() -> 2.\n"
            "dead_caller() -> only_by_dead().\n"
            "only_by_dead() -> 5.\n"
            "cycle_a(N) -> cycle_b(N - 1).\n"
            "cycle_b(N) -> cycle_a(N).\n"
            "allowed_dead() -> 6.\n"
        ),
    },
    "haskell": {
        "Main.hs": (
            "module Main where\n"
            "\n"
            "main :: IO ()\n"
            "main = print (liveHelper 0)\n"
            "\n"
            "liveHelper :: Int -> Int\n"
            "liveHelper n = n + 1\n"
            "\n"
            "deadFn :: Int -> Int\n"
            "deadFn n = n + 2\n"
            "\n"
            "deadCaller :: Int -> Int\n"
            "deadCaller n = onlyByDead n\n"
            "\n"
            "onlyByDead :: Int -> Int\n"
            "onlyByDead n = n + 5\n"
            "\n"
            "cycleA :: Int -> Int\n"
            "cycleA n = cycleB (n - 1)\n"
            "\n"
            "cycleB :: Int -> Int\n"
            "cycleB n = cycleA n\n"
            "\n"
            "allowedDead :: Int -> Int\n"
            "allowedDead n = n + 6\n"
        ),
    },
    "objc": {
        "App.m": (
            "@implementation App\n"
            "+ (int)liveHelper { return 1; }\n"
            "+ (int)deadFn { return 2; }\n"
            "+ (int)onlyByDead { return 5; }\n"
            "+ (int)deadCaller { return [App onlyByDead]; }\n"
            "+ (int)cycleA:(int)n { return [App cycleB:n - 1]; }\n"
            "+ (int)cycleB:(int)n { return [App cycleA:n]; }\n"
            "+ (int)allowedDead { return 6; }\n"
            "+ (int)run { return [App liveHelper]; }\n"
            "@end\n"
            "int main(void) { return [App run]; }\n"
        ),
    },
    "zig": {
        "main.zig": (
            "fn liveHelper() i32 { return 1; }\n"
            "fn deadFn() i32 { return 2; }\n"
            "fn deadCaller() i32 { return onlyByDead(); }\n"
            "fn onlyByDead() i32 { return 5; }\n"
            "fn cycleA(n: i32) i32 { return cycleB(n - 1); }\n"
            "fn cycleB(n: i32) i32 { return cycleA(n); }\n"
            "fn allowedDead() i32 { return 6; }\n"
            "pub fn main() void { _ = liveHelper(); }\n"
            "test \"main\" { main(); }\n"
        ),
    },
    "groovy": {
        "App.groovy": (
            "class App {\n"
            "  static void main(String[] args) { liveHelper() }\n"
            "  private static int liveHelper() { return 1 }\n"
            "  private static int deadFn() { return 2 }\n"
            "  private static int deadCaller() { return onlyByDead() }\n"
            "  private static int onlyByDead() { return 5 }\n"
            "  private static int cycleA(int n) { return cycleB(n - 1) }\n"
            "  private static int cycleB(int n) { return cycleA(n) }\n"
            "  private static int allowedDead() { return 6 }\n"
            "}\n"
        ),
        "AppTest.groovy": (
            "class AppTest {\n"
            "  void test_main() { App.main(null) }\n"
            "}\n"
        ),
    },
    "julia": {
        "app.jl": (
            "live_helper() = 1\n"
            "dead_fn() = 2\n"
            "function dead_caller()\n"
            "    only_by_dead()\n"
            "end\n"
            "only_by_dead() = 5\n"
            "cycle_a(n) = cycle_b(n - 1)\n"
            "cycle_b(n) = cycle_a(n)\n"
            "allowed_dead() = 6\n"
            "function main()\n"
            "    live_helper()\n"
            "end\n"
            "main()\n"
        ),
    },
    "perl": {
        "app.pl": (
            "sub live_helper { return 1; }\n"
            "sub dead_fn { return 2; }\n"
            "sub dead_caller { return only_by_dead(); }\n"
            "sub only_by_dead { return 5; }\n"
            "sub cycle_a { return cycle_b($_[0] - 1); }\n"
            "sub cycle_b { return cycle_a($_[0]); }\n"
            "sub allowed_dead { return 6; }\n"
            "sub main { return live_helper(); }\n"
            "main();\n"
        ),
    },
    "r": {
        "app.R": (
            "live_helper <- function() 1\n"
            "dead_fn <- function() 2\n"
            "dead_caller <- function() only_by_dead()\n"
            "only_by_dead <- function() 5\n"
            "cycle_a <- function(n) cycle_b(n - 1)\n"
            "cycle_b <- function(n) cycle_a(n)\n"
            "allowed_dead <- function() 6\n"
            "main <- function() live_helper()\n"
            "main()\n"
        ),
    },
    "fsharp": {
        "App.fs": (
            "module App\n"
            "\n"
            "let liveHelper () = 1\n"
            "let deadFn () = 2\n"
            "let onlyByDead () = 5\n"
            "let deadCaller () = onlyByDead ()\n"
            "let rec cycleA n = cycleB (n - 1)\n"
            "and cycleB n = cycleA n\n"
            "let allowedDead () = 6\n"
            "let main () = liveHelper ()\n"
        ),
    },
    "ocaml": {
        "app.ml": (
            "let live_helper () = 1\n"
            "let dead_fn () = 2\n"
            "let only_by_dead () = 5\n"
            "let dead_caller () = only_by_dead ()\n"
            "let rec cycle_a n = cycle_b (n - 1)\n"
            "and cycle_b n = cycle_a n\n"
            "let allowed_dead () = 6\n"
            "let main () = live_helper ()\n"
            "let () = ignore (main ())\n"
        ),
    },
    "clojure": {
        "app.clj": (
            "(ns app)\n"
            "(defn live-helper [] 1)\n"
            "(defn dead-fn [] 2)\n"
            "(defn only-by-dead [] 5)\n"
            "(defn dead-caller [] (only-by-dead))\n"
            "(declare cycle-b)\n"
            "(defn cycle-a [n] (cycle-b (- n 1)))\n"
            "(defn cycle-b [n] (cycle-a n))\n"
            "(defn allowed-dead [] 6)\n"
            "(defn main [] (live-helper))\n"
        ),
    },
    "solidity": {
        "App.sol": (
            "contract App {\n"
            "  function main() public returns (uint) { return liveHelper(); }\n"
            "  function liveHelper() private returns (uint) { return 1; }\n"
            "  function deadFn() private returns (uint) { return 2; }\n"
            "  function deadCaller() private returns (uint) { return onlyByDead(); }\n"
            "  function onlyByDead() private returns (uint) { return 5; }\n"
            "  function cycleA(uint n) private returns (uint) { return cycleB(n - 1); }\n"
            "  function cycleB(uint n) private returns (uint) { return cycleA(n); }\n"
            "  function allowedDead() private returns (uint) { return 6; }\n"
            "}\n"
        ),
    },
    "fortran": {
        "app.f90": (
            "program main\n"
            "  print *, live_helper()\n"
            "contains\n"
            "  integer function live_helper()\n"
            "    live_helper = 1\n"
            "  end function\n"
            "  integer function dead_fn()\n"
            "    dead_fn = 2\n"
            "  end function\n"
            "  integer function dead_caller()\n"
            "    dead_caller = only_by_dead()\n"
            "  end function\n"
            "  integer function only_by_dead()\n"
            "    only_by_dead = 5\n"
            "  end function\n"
            "  recursive integer function cycle_a(n)\n"
            "    integer :: n\n"
            "    cycle_a = cycle_b(n - 1)\n"
            "  end function\n"
            "  recursive integer function cycle_b(n)\n"
            "    integer :: n\n"
            "    cycle_b = cycle_a(n)\n"
            "  end function\n"
            "  integer function allowed_dead()\n"
            "    allowed_dead = 6\n"
            "  end function\n"
            "end program\n"
        ),
    },
    "powershell": {
        "app.ps1": (
            "function live_helper { 1 }\n"
            "function dead_fn { 2 }\n"
            "function dead_caller { only_by_dead }\n"
            "function only_by_dead { 5 }\n"
            "function cycle_a($n) { cycle_b ($n - 1) }\n"
            "function cycle_b($n) { cycle_a $n }\n"
            "function allowed_dead { 6 }\n"
            "function main { live_helper }\n"
            "main\n"
        ),
    },
    "lean": {
        "App.lean": (
            "def liveHelper (n : Nat) : Nat := n + 1\n"
            "def deadFn (n : Nat) : Nat := n + 2\n"
            "def onlyByDead (n : Nat) : Nat := n + 5\n"
            "def deadCaller (n : Nat) : Nat := onlyByDead n\n"
            "mutual\n"
            "def cycleA (n : Nat) : Nat := cycleB n\n"
            "def cycleB (n : Nat) : Nat := cycleA n\n"
            "end\n"
            "def allowedDead (n : Nat) : Nat := n + 6\n"
            "def main : IO Unit := IO.println (liveHelper 0)\n"
        ),
    },
    "starlark": {
        "defs.bzl": (
            "def _live_helper():\n"
            "    return 1\n"
            "\n"
            "def _dead_fn():\n"
            "    return 2\n"
            "\n"
            "def _dead_caller():\n"
            "    return _only_by_dead()\n"
            "\n"
            "def _only_by_dead():\n"
            "    return 5\n"
            "\n"
            "def _cycle_a(n):\n"
            "    return _cycle_b(n - 1)\n"
            "\n"
            "def _cycle_b(n):\n"
            "    return _cycle_a(n)\n"
            "\n"
            "def _allowed_dead():\n"
            "    return 6\n"
            "\n"
            "def main():\n"
            "    return _live_helper()\n"
            "\n"
            "main()\n"
        ),
    },
    "cmake": {
        "app.cmake": (
            "function(live_helper)\n"
            "endfunction()\n"
            "function(dead_fn)\n"
            "endfunction()\n"
            "function(dead_caller)\n"
            "  only_by_dead()\n"
            "endfunction()\n"
            "function(only_by_dead)\n"
            "endfunction()\n"
            "function(cycle_a)\n"
            "  cycle_b()\n"
            "endfunction()\n"
            "function(cycle_b)\n"
            "  cycle_a()\n"
            "endfunction()\n"
            "function(allowed_dead)\n"
            "endfunction()\n"
            "function(main)\n"
            "  live_helper()\n"
            "endfunction()\n"
            "main()\n"
        ),
    },
    "asm": {
        "start.s": (
            "_start:\n"
            "    call live_helper\n"
            "    ret\n"
            "live_helper:\n"
            "    ret\n"
            "dead_fn:\n"
            "    ret\n"
            "dead_caller:\n"
            "    call only_by_dead\n"
            "    ret\n"
            "only_by_dead:\n"
            "    ret\n"
            "cycle_a:\n"
            "    call cycle_b\n"
            "    ret\n"
            "cycle_b:\n"
            "    call cycle_a\n"
            "    ret\n"
            "allowed_dead:\n"
            "    ret\n"
        ),
    },
    "nix": {
        "default.nix": (
            "let\n"
            "  liveHelper = x: x + 1;\n"
            "  deadFn = x: x + 2;\n"
            "  onlyByDead = x: x + 5;\n"
            "  deadCaller = x: onlyByDead x;\n"
            "  main = x: liveHelper x;\n"
            "in main 1\n"
        ),
    },
}

# The names of the shape in each spelling convention.
CAMEL = {"dead": "deadFn", "dead_caller": "deadCaller", "live": "liveHelper", "only_by_dead": "onlyByDead",
         "cycle": "cycleA"}
PASCAL = {"dead": "DeadFn", "dead_caller": "DeadCaller", "live": "LiveHelper", "only_by_dead": "OnlyByDead",
          "cycle": "CycleA"}
SNAKE = {"dead": "dead_fn", "dead_caller": "dead_caller", "live": "live_helper", "only_by_dead": "only_by_dead",
         "cycle": "cycle_a"}
SNAKE_PRIVATE = {key: "_" + name for key, name in SNAKE.items()}

# "withheld": findings that the language's tier keeps back (script-driven languages report
# only never-referenced callables), present and never marked.
SHAPES = {
    "javascript": {"dead": "deadFn", "live": "liveHelper", "only_by_dead": "onlyByDead", "cycle": "cycleA",
                   "kept": ["exportedApi", "main", "allowedDead", "listItems"]},
    "typescript": {"dead": "deadFn", "live": "liveHelper", "only_by_dead": "onlyByDead", "cycle": "cycleA",
                   "kept": ["exportedApi", "main", "allowedDead", "tableFn", "shortFn"]},
    "go": {"dead": "deadFn", "live": "liveHelper", "only_by_dead": "onlyByDead", "cycle": "cycleA",
           "kept": ["main", "allowedDead", "TestMain2"]},
    "rust": {"dead": "dead_fn", "live": "live_helper", "only_by_dead": "only_by_dead", "cycle": "cycle_a",
             "kept": ["main", "allowed_dead", "checks_main", "exported_api"]},
    "java": {"dead": "deadFn", "live": "liveHelper", "only_by_dead": "onlyByDead", "cycle": "cycleA",
             "kept": ["main", "allowedDead", "checksMain"]},
    "c": {**SNAKE, "kept": ["main", "allowed_dead", "test_main"]},
    "cpp": {**SNAKE, "kept": ["main", "allowed_dead", "test_main"]},
    "csharp": {**PASCAL, "kept": ["Main", "AllowedDead", "ChecksMain"]},
    "kotlin": {**CAMEL, "kept": ["main", "allowedDead", "checksMain"]},
    "php": {**SNAKE, "kept": ["main", "allowed_dead", "test_main"]},
    "ruby": {**SNAKE, "kept": ["main", "allowed_dead", "test_main"]},
    "swift": {**CAMEL, "kept": ["main", "allowedDead", "test_main"]},
    "scala": {**CAMEL, "kept": ["main", "allowedDead", "test_main"]},
    "dart": {**CAMEL, "kept": ["main", "allowedDead", "test_main"]},
    "bash": {**SNAKE, "kept": ["main", "allowed_dead"], "withheld": ["only_by_dead", "cycle_a"]},
    "lua": {**SNAKE, "kept": ["main", "allowed_dead"]},
    "elixir": {**SNAKE, "kept": ["start", "allowed_dead"]},
    "erlang": {**SNAKE, "kept": ["start", "allowed_dead"]},
    "haskell": {**CAMEL, "kept": ["main", "allowedDead"]},
    "objc": {**CAMEL, "cycle": "cycleA:", "kept": ["main", "run", "allowedDead"]},
    "zig": {**CAMEL, "kept": ["main", "allowedDead"]},
    "groovy": {**CAMEL, "kept": ["main", "allowedDead", "test_main"]},
    "julia": {**SNAKE, "kept": ["main", "allowed_dead"]},
    "perl": {**SNAKE, "kept": ["main", "allowed_dead"], "withheld": ["only_by_dead", "cycle_a"]},
    "r": {**SNAKE, "kept": ["main", "allowed_dead"], "withheld": ["only_by_dead", "cycle_a"]},
    # cycleB is the second function of `let rec ... and ...`: a callable of its own.
    "fsharp": {**CAMEL, "cycle": "cycleB", "kept": ["main", "allowedDead"]},
    "ocaml": {**SNAKE, "kept": ["main", "allowed_dead"]},
    "clojure": {"dead": "dead-fn", "dead_caller": "dead-caller", "live": "live-helper", "only_by_dead": "only-by-dead",
                "cycle": "cycle-a", "kept": ["main", "allowed-dead"]},
    "solidity": {**CAMEL, "kept": ["main", "allowedDead"]},
    "fortran": {**SNAKE, "kept": ["main", "allowed_dead"]},
    "powershell": {**SNAKE, "kept": ["main", "allowed_dead"], "withheld": ["only_by_dead", "cycle_a"]},
    "lean": {**CAMEL, "kept": ["main", "allowedDead"]},
    "starlark": {**SNAKE_PRIVATE, "kept": ["main", "_allowed_dead"], "withheld": ["_only_by_dead", "_cycle_a"]},
    "cmake": {**SNAKE, "kept": ["main", "allowed_dead"], "withheld": ["only_by_dead", "cycle_a"]},
    "asm": {**SNAKE, "kept": ["_start", "allowed_dead"]},
    "nix": {**CAMEL, "kept": ["main"], "withheld": ["onlyByDead"], "cycle": None},
}


# Every language with a tree gives facts now. One whose result is not right yet goes into
# WAITING with the reason: it runs as a strict expected failure until it passes.
LANGUAGES_WITH_FACTS = set(OTHER_TREES)
WAITING = {}


@pytest.mark.parametrize("language", [
    language if language in LANGUAGES_WITH_FACTS and language not in WAITING
    else pytest.param(language, marks=pytest.mark.xfail(
        strict=True, reason=WAITING.get(language, "needs the language's plugin")))
    for language in sorted(OTHER_TREES)
])
def test_other_languages(tmp_path, language):
    shape = SHAPES[language]
    files = dict(OTHER_TREES[language])
    files["qov-deadcode.toml"] = '[[allow]]\nname = "(allowedDead|allowed_dead|AllowedDead|allowed-dead)$"\n'
    root = write_tree(tmp_path / language, files)
    graph = _qov.analyze(root, dead_code=True, dead_code_confidence="low")
    marked = {c.simple_name for c in graph.callables if c.unreferenced}
    names = {c.simple_name for c in graph.callables}
    withheld = shape.get("withheld", [])
    dead_caller = shape.get("dead_caller", "deadCaller" if language != "rust" else "dead_caller")
    for name in [shape["dead"], dead_caller, shape["only_by_dead"], shape["cycle"]]:
        if name is not None and name not in withheld:
            assert name in marked, name
    for name in [shape["live"], *shape["kept"], *withheld]:
        assert name in names and name not in marked, name


# Go: functions handed on as values, at package level or inside a body, are alive.
GO_VALUES = {
    "main.go": (
        "package main\n\n"
        "import \"text/template\"\n\n"
        "var funcs = template.FuncMap{\"trim\": trimRightSpace}\n\n"
        "var handlers = []func(){onEvent}\n\n"
        "type Stack[T any] struct{ items []T }\n\n"
        "func (s *Stack[T]) push(v T) { s.items = append(s.items, v) }\n\n"
        "func main() {\n"
        "\tvar s Stack[int]\n"
        "\ts.push(1)\n"
        "\trun(process)\n"
        "\tcb := helperValue\n"
        "\tcb()\n"
        "\t_ = identity[int](1)\n"
        "\t(&Raft{}).start()\n"
        "\tchain()\n"
        "}\n\n"
        "func run(f func(int) int) { f(1) }\n\n"
        "func process(n int) int { return n }\n\n"
        "func trimRightSpace(s string) string { return s }\n\n"
        "func onEvent() {}\n\n"
        "func helperValue() {}\n\n"
        "func identity[T any](v T) T { return v }\n\n"
        "func unused() {}\n"
    ),
    # Methods called through interfaces and by templates.
    "kinds.go": (
        "package main\n\n"
        "type Shape interface{ Area() float64 }\n\n"
        "type Square struct{}\n\n"
        "func (Square) Area() float64 { return 1 }\n\n"
        "type failure struct{}\n\n"
        "func (failure) Error() string { return \"\" }\n\n"
        "const page = `<h1>{{.Title}}</h1>`\n\n"
        "type Page struct{}\n\n"
        "func (Page) Title() string { return \"\" }\n\n"
        "func (Page) Footer() string { return \"\" }\n"
    ),
    # A package variable's initialiser calls a function of another file.
    "vars.go": "package main\n\nvar defaultName = pickName()\n",
    # Cut from a consensus library: a method value handed to a helper is its receiver type's
    # method, not every method of the name.
    "raft.go": (
        "package main\n\n"
        "type Raft struct{}\n\n"
        "func (r *Raft) goFunc(f func()) { go f() }\n\n"
        "func (r *Raft) run() {}\n\n"
        "func (r *Raft) start() { r.goFunc(r.run) }\n\n"
        "type worker struct{}\n\n"
        "func (w *worker) run() {}\n"
    ),
    # Cut from a router's tests: a chain of calls over several lines.
    "routes.go": (
        "package main\n\n"
        "type HeaderRouter struct{}\n\n"
        "func RouteHeaders() HeaderRouter { return HeaderRouter{} }\n\n"
        "func (hr HeaderRouter) Route(h string, f func()) HeaderRouter { return hr }\n\n"
        "func (hr HeaderRouter) RouteDefault(f func()) HeaderRouter { return hr }\n\n"
        "type Other struct{}\n\n"
        "func (Other) RouteDefault(f func()) {}\n\n"
        "func chain() {\n"
        "\t_ = RouteHeaders().\n"
        "\t\tRoute(\"Host\", func() {}).\n"
        "\t\tRouteDefault(func() {})\n"
        "}\n"
    ),
    "names.go": "package main\n\nfunc pickName() string { return \"\" }\n",
}


def test_go_function_values_keep_code_alive(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, GO_VALUES), dead_code=True, dead_code_confidence="low")
    marked = {c.qualified_name for c in graph.callables if c.unreferenced}
    assert marked == {"main.unused", "main.Page.Footer", "main.worker.run", "main.Other.RouteDefault"}


GO_CAPPED = ("main.go", "package main\n\n" + "".join(
    f"type e{i} struct{{}}\n\nfunc (e{i}) Usage() string {{ return \"\" }}\n\n" for i in range(6)) +
    "func main() { var err any = e0{}; if u, ok := err.(interface{ Usage() string }); ok { u.Usage() } }\n")
# Cut from docutils' math2html: `bit.parsebit(pos)` on parsed bits of many classes.
PYTHON_CAPPED = ("math2html.py", "".join(
    f"class Bit{i}:\n    def Usage(self, pos):\n        return pos\n\n\n" for i in range(6)) +
    "def main(bits):\n    for bit in bits:\n        bit.Usage(0)\n")


@pytest.mark.parametrize("path, source", [GO_CAPPED, PYTHON_CAPPED], ids=["go", "python"])
def test_method_call_past_the_fanout_cap_is_no_medium_finding(tmp_path, path, source):
    # u.Usage() on a value of unknown type may run any of the six: none is probably dead.
    root = write_tree(tmp_path, {path: source})
    medium = _qov.analyze(root, dead_code=True, dead_code_confidence="medium")
    assert not [c.qualified_name for c in medium.callables if c.unreferenced]
    low = _qov.analyze(root, dead_code=True, dead_code_confidence="low")
    assert sorted(c.simple_name for c in low.callables if c.unreferenced) == ["Usage"] * 6


# Cut from a router's middleware: a writer that wraps another hands Hijack on to the wrapped
# writer's http.Hijacker, and the server calls the wrapper's own through that interface.
GO_LIBRARY_INTERFACE = {
    "go.mod": "module example.com/hj\n\ngo 1.21\n",
    "w.go": (
        "package hj\n\n"
        "import (\n\t\"bufio\"\n\t\"net\"\n\t\"net/http\"\n)\n\n"
        "type writer struct{ http.ResponseWriter }\n\n"
        "func (w *writer) Hijack() (net.Conn, *bufio.ReadWriter, error) {\n"
        "\thj := w.ResponseWriter.(http.Hijacker)\n"
        "\treturn hj.Hijack()\n"
        "}\n\n"
        "func (w *writer) Flushed() bool { return false }\n\n"
        "func Wrap(w http.ResponseWriter) http.ResponseWriter { return &writer{w} }\n"
    ),
}


def test_go_method_a_library_interface_may_call_is_no_medium_finding(tmp_path):
    root = write_tree(tmp_path, GO_LIBRARY_INTERFACE)
    medium = _qov.analyze(root, dead_code=True, dead_code_confidence="medium")
    assert sorted(c.qualified_name for c in medium.callables if c.unreferenced) == ["hj.Wrap", "hj.writer.Flushed"]


# Cut from real trees: each pair keeps a live callable that was reported at medium or high
# beside one that is still a finding. distutils' commands are lower-case classes whose
# overrides the base's own methods call; docutils' writers call a module's function in a
# class body; the encodings package and markdown call functions of modules imported at run
# time; PyYAML's Composer calls self.resolve, which the loader mixes in from another base;
# docutils' state machine and multiprocessing's managers name their methods in class-body
# tables; urllib3 and docutils call methods on values of unknown or union type;
# importlib._bootstrap installs itself through the interpreter's alias of a module; urllib's
# ProxyHandler hands a method to the lambdas it makes as a default value; jinja2's
# async_variant rebinds the function it defines to a decorated copy before returning it;
# asyncio's subprocess transport hands its protocol's bound methods to a scheduler;
# markdown derives its HTML parser from a copy of html.parser it imports at run time;
# urllib3's SSLTransport hands itself to socket.SocketIO, which calls _decref_socketios;
# importlib.metadata looks up find_distributions by name on every finder.
LIVE_BY_DISPATCH_AND_NAME = {
    "pkg/__init__.py": "",
    "pkg/cmd.py": (
        "class Command:\n"
        "    def __init__(self):\n        self.initialize_options()\n"
        "    def initialize_options(self):\n        raise RuntimeError\n"
    ),
    "pkg/build.py": (
        "from pkg.cmd import Command\n"
        "class build(Command):\n"
        "    def initialize_options(self):\n        self.x = 1\n"
        "class build_py(Command):\n"
        "    def initialize_options(self):\n        self.y = 1\n"
        "class build_py_2to3(build_py):\n"
        "    def initialize_options(self):\n        self.z = 1\n"
        "class build_helper:\n"
        "    def initialize_options(self):\n        return 0\n"
    ),
    "pkg/frontend.py": (
        "def filter_settings_spec(spec):\n    return spec\n"
        "def direct(x):\n    return x\n"
        "def _unused_spec(x):\n    return x\n"
    ),
    "pkg/writer.py": (
        "from pkg import frontend\n"
        "from pkg.frontend import direct\n"
        "class Writer:\n"
        "    settings_spec = frontend.filter_settings_spec(())\n"
        "DEFAULT = direct(2)\n"
    ),
    # One entry point per plug-in module, more than a call links by name.
    **{f"pkg/codec_{i}.py": "def getregentry():\n    return 1\ndef _helper():\n    return 2\n" for i in range(6)},
    **{f"pkg/ext_{i}.py": "def makeExtension(**kw):\n    return kw\n" for i in range(6)},
    "pkg/search.py": (
        "import importlib\n"
        "def search_function(name):\n"
        "    mod = __import__('pkg.' + name, fromlist=['*'])\n"
        "    getregentry = mod.getregentry\n"
        "    return getregentry(), importlib.import_module(name).makeExtension()\n"
        "search_function('codec_0')\n"
    ),
    "pkg/composer.py": (
        "class Composer:\n"
        "    def compose_node(self):\n        return self.resolve(1)\n"
    ),
    "pkg/resolver.py": (
        "class BaseResolver:\n"
        "    def resolve(self, kind):\n        return kind\n"
        "    def _unused(self):\n        return 0\n"
        "class Resolver(BaseResolver):\n    pass\n"
    ),
    "pkg/loader.py": (
        "from pkg.composer import Composer\n"
        "from pkg.resolver import Resolver\n"
        "class Loader(Composer, Resolver):\n    pass\n"
        "def load():\n    return Loader().compose_node()\n"
        "load()\n"
    ),
    "pkg/states.py": (
        "import enum\n"
        "class State:\n"
        "    def run(self, name):\n        return getattr(self, name)()\n"
        "class Body(State):\n"
        "    initial_transitions = ('bullet', ('text', 'Body'))\n"
        "    def bullet(self):\n        return 1\n"
        "    def text(self):\n        return 2\n"
        "    def _expired(self):\n        return 3\n"
        "class RFC2822Body(Body):\n"
        "    patterns = {}\n"
        "    patterns['rfc2822'] = '[!-9;-~]+:'\n"
        "    initial_transitions = list(Body.initial_transitions)\n"
        "    initial_transitions.insert(-1, ('rfc2822_header', 'Body'))\n"
        "    def rfc2822(self):\n        return 4\n"
        "    def rfc2822_header(self):\n        return 5\n"
        "class Phase(enum.Enum):\n    EXPIRED = '_expired'\n"
        "Body().run('bullet')\n"
    ),
    "pkg/retry.py": (
        "class Retry:\n"
        "    def _sleep(self):\n        return 0\n"
        "class URL:\n"
        "    def _join(self, other):\n        return other\n"
        "    def _extend(self):\n        return self\n"
    ),
    "pkg/nodes.py": (
        "class Node:\n    def deepcopy(self):\n        return self\n"
        "class Text:\n    def deepcopy(self):\n        return 'text'\n"
    ),
    # More methods of one name than a call links: a bytes literal's call of it stays unlinked.
    "pkg/strips.py": "".join(f"class S{i}:\n    def strip_all(self):\n        return {i}\n" for i in range(6)),
    "pkg/pool.py": (
        "from __future__ import annotations\n"
        "from pkg.retry import Retry\n"
        "def urlopen(retries: Retry | bool | None, child):\n"
        "    retries._sleep()\n"
        "    return child.deepcopy(), ', '._join([]), b' x '.strip_all(), [1]._extend()\n"
        "urlopen(None, None)\n"
    ),
    "pkg/proxy.py": (
        "class ProxyHandler:\n"
        "    def __init__(self, proxies):\n"
        "        for kind, url in proxies.items():\n"
        "            setattr(self, kind + '_open', lambda r, proxy=url, meth=self.proxy_open: meth(r, proxy))\n"
        "    def proxy_open(self, req, proxy):\n        return req\n"
        "    def _unused_open(self, req):\n        return req\n"
        "ProxyHandler({})\n"
    ),
    "pkg/variants.py": (
        "def pass_eval_context(f):\n    return f\n"
        "def async_variant(need):\n"
        "    def decorator(fn):\n"
        "        def wrapper(*args):\n            return fn(*args)\n"
        "        def _unused(*args):\n            return args\n"
        "        if need:\n            wrapper = pass_eval_context(wrapper)\n"
        "        return wrapper\n"
        "    return decorator\n"
        "async_variant(True)(print)\n"
    ),
    "pkg/protocols.py": (
        "class SubprocessProtocol:\n"
        "    def pipe_data_received(self, fd, data):\n        return data\n"
        "    def _pipe_unused(self, fd):\n        return fd\n"
        "class StreamProtocol:\n"
        "    def pipe_data_received(self, fd, data):\n        return fd\n"
    ),
    "pkg/transport.py": (
        "class Transport:\n"
        "    def __init__(self, protocol):\n        self._protocol = protocol\n"
        "    def _call(self, cb, *data):\n        return cb(*data)\n"
        "    def _pipe_data_received(self, fd, data):\n"
        "        return self._call(self._protocol.pipe_data_received, fd, data)\n"
        "Transport(None)._pipe_data_received(1, 2)\n"
    ),
    "pkg/htmlparser.py": (
        "import importlib.util\n"
        "spec = importlib.util.find_spec('html.parser')\n"
        "htmlparser = importlib.util.module_from_spec(spec)\n"
        "class HTMLExtractor(htmlparser.HTMLParser):\n"
        "    def parse_pi(self, i):\n        return i\n"
        "class Plain:\n"
        "    def _parse_pi(self, i):\n        return i\n"
    ),
    "pkg/md_in_html.py": (
        "from pkg.htmlparser import HTMLExtractor\n"
        "class HTMLExtractorExtra(HTMLExtractor):\n"
        "    def parse_html_declaration(self, i):\n        return i\n"
    ),
    "pkg/spawn.py": (
        "def run_exec(loop):\n"
        "    protocol_factory = lambda: loop\n"
        "    return loop.subprocess_exec(protocol_factory)\n"
        "def run_shell(loop):\n"
        "    protocol_factory = lambda: loop\n"
        "    return loop.subprocess_shell(protocol_factory)\n"
        "run_exec(None)\nrun_shell(None)\n"
    ),
    "pkg/ssltransport.py": (
        "import socket\n"
        "import threading\n"
        "from pkg import frontend\n"
        "class SSLTransport:\n"
        "    def makefile(self, mode):\n        return socket.SocketIO(self, mode)\n"
        "    def _decref_socketios(self):\n        return 0\n"
        "class Worker(threading.Thread):\n"
        "    pass\n"
        "class Local:\n"
        "    def start(self):\n"
        "        threading.Thread.__init__(self)\n"
        "        socket.getaddrinfo(self)\n"
        "        return frontend.direct(self)\n"
        "    def _decref_socketios(self):\n        return 1\n"
        "SSLTransport().makefile('r')\nLocal().start()\n"
    ),
    "pkg/finders.py": (
        "class PathFinder:\n"
        "    def find_distributions(self):\n        return []\n"
        "    def find_unused(self):\n        return []\n"
    ),
    "pkg/metadata.py": (
        "def discover(finders):\n"
        "    return [getattr(f, 'find_distributions', None) for f in finders]\n"
        "discover([])\n"
    ),
    "pkg/bootstrap.py": "def _install(sys_module):\n    return sys_module\n",
    "pkg/importers.py": (
        "def _install_external_importers():\n"
        "    import _frozen_importlib_external\n"
        "    _frozen_importlib_external._install(1)\n"
        "_install_external_importers()\n"
    ),
}


@pytest.mark.parametrize("name, band", [
    ("pkg.build.build.initialize_options", None),       # overrides what Command.__init__ calls
    ("pkg.build.build_py_2to3.initialize_options", None),  # through a lower-case base
    ("pkg.build.build_helper.initialize_options", "medium"),  # the same name, no such base
    ("pkg.frontend.filter_settings_spec", None),         # called in a class body
    ("pkg.frontend.direct", None),                       # called at module level
    ("pkg.frontend._unused_spec", "high"),
    ("pkg.codec_0.getregentry", None),                   # mod.getregentry, mod from __import__
    ("pkg.ext_5.makeExtension", None),                   # import_module(...).makeExtension()
    ("pkg.codec_0._helper", "high"),
    ("pkg.resolver.BaseResolver.resolve", None),         # the mixin's self.resolve in Loader
    ("pkg.resolver.BaseResolver._unused", "high"),
    ("pkg.states.Body.bullet", None),                    # named in a class-body table
    ("pkg.states.Body.text", None),
    ("pkg.states.Body._expired", "high"),                # an enum member's value is no table
    ("pkg.states.RFC2822Body.rfc2822", None),            # a key set in the class body
    ("pkg.states.RFC2822Body.rfc2822_header", None),     # handed to a call in the class body
    ("pkg.retry.Retry._sleep", "low"),                   # receiver typed Retry | bool | None
    ("pkg.nodes.Node.deepcopy", "low"),                 # receiver of unknown type
    ("pkg.retry.URL._join", "high"),                     # a string literal's join is str's
    ("pkg.strips.S0.strip_all", "medium"),               # as a bytes literal's is bytes'
    ("pkg.retry.URL._extend", "high"),                   # and a list display's is list's
    ("pkg.bootstrap._install", "low"),                   # called off a module the tree lacks
    ("pkg.proxy.ProxyHandler.proxy_open", None),         # a lambda's default value
    ("pkg.proxy.ProxyHandler._unused_open", "high"),
    ("pkg.variants.async_variant.decorator.wrapper", None),  # rebound to a call of itself
    ("pkg.variants.async_variant.decorator._unused", "high"),
    ("pkg.protocols.SubprocessProtocol.pipe_data_received", None),  # a bound method handed on
    ("pkg.protocols.SubprocessProtocol._pipe_unused", "high"),
    ("pkg.htmlparser.HTMLExtractor.parse_pi", None),     # the base is a run-time module's class
    ("pkg.md_in_html.HTMLExtractorExtra.parse_html_declaration", None),
    ("pkg.htmlparser.Plain._parse_pi", "high"),
    ("pkg.spawn.run_exec.protocol_factory", "low"),      # a named lambda handed to a call
    ("pkg.ssltransport.SSLTransport._decref_socketios", None),  # self handed to the socket module
    ("pkg.finders.PathFinder.find_distributions", None),  # getattr(f, 'find_distributions')
    ("pkg.finders.PathFinder.find_unused", "medium"),
    ("pkg.ssltransport.Local._decref_socketios", "high"),  # handed to __init__, a function, the tree
])
def test_python_dispatch_and_names_keep_code_alive(tmp_path, name, band):
    graph = _qov.analyze(write_tree(tmp_path, LIVE_BY_DISPATCH_AND_NAME), dead_code=True,
                         dead_code_confidence="low")
    assert bands(graph)[name] == band


def test_python_function_named_only_as_a_default_value_is_alive(tmp_path):
    # Cut down from a command runner: the hook is reached through the parameter's default
    # value alone, which the function hands on as a value where it is defined. A parameter
    # with a default is a name of the function all the same: handing it on names no module
    # function of that name.
    write_tree(tmp_path, {"pkg/__init__.py": "", "pkg/run.py": (
        "def _default_hook(x):\n"
        "    return x\n"
        "def run(x, hook=_default_hook):\n"
        "    return hook(x)\n"
        "def _unused(x):\n"
        "    return x\n"
        "def sort_key(x):\n"
        "    return x\n"
        "def order(items, sort_key=None):\n"
        "    return sorted(items, key=sort_key)\n")})
    graph = _qov.analyze(tmp_path, dead_code=True, dead_code_confidence="low")
    dead = {c.qualified_name for c in graph.callables if c.unreferenced}
    assert "pkg.run._default_hook" not in dead
    assert "pkg.run._unused" in dead
    assert "pkg.run.sort_key" in dead
