"""JavaScript and TypeScript files through `analyze`: the callables the plugins find, the
grammar each TypeScript dialect is parsed with, and what the plugins survive."""
import pytest

import _qov
from trees import write_tree

SERVICE_JS = (
    "import { Repo } from './repo';\n"          # 1
    "export class Service extends Base {\n"     # 2
    "  constructor(repo) {\n"                   # 3
    "    this.repo = repo;\n"                   # 4
    "  }\n"                                     # 5
    "  static create() { return new Service(new Repo()); }\n"  # 6
    "  get size() { return this.repo.count(); }\n"             # 7
    "  run(a, b = 2) {\n"                       # 8
    "    return helper(a, b);\n"                # 9
    "  }\n"                                     # 10
    "}\n"                                       # 11
    "function helper(a, b) {\n"                 # 12
    "  return a + b;\n"                         # 13
    "}\n"                                       # 14
    "const twice = (x) => helper(x, x);\n"      # 15
    "module.exports.start = function () {};\n"  # 16
)

SERVICE_TS = (
    "import { Repo } from './repo';\n"
    "export class Service extends Base implements Runner {\n"
    "  constructor(private repo: Repo) {\n"
    "    this.repo = repo;\n"
    "  }\n"
    "  static create(): Service { return new Service(new Repo()); }\n"
    "  get size(): number { return this.repo.count(); }\n"
    "  run(a: number, b = 2): number {\n"
    "    return helper<number>(a, b);\n"
    "  }\n"
    "}\n"
    "function helper<T>(a: T, b: T): T {\n"
    "  return a;\n"
    "}\n"
    "const twice = <T>(x: T) => helper(x, x);\n"
    "module.exports.start = function (): void {};\n"
)

# qualified name, kind, start line, end line
EXPECTED = [
    ("Service.constructor", "constructor", 3, 5),
    ("Service.create", "method", 6, 6),
    ("Service.size", "property", 7, 7),
    ("Service.run", "method", 8, 10),
    ("helper", "function", 12, 14),
    ("twice", "function", 15, 15),
    ("start", "function", 16, 16),
]


@pytest.mark.parametrize("name, text, language", [
    ("svc.js", SERVICE_JS, "javascript"),
    ("svc.ts", SERVICE_TS, "typescript"),
    ("svc.mts", SERVICE_TS, "typescript"),
])
def test_definitions_and_calls(tmp_path, name, text, language):
    graph = _qov.analyze(write_tree(tmp_path, {name: text}))
    found = {c.qualified_name: c for c in graph.callables if not c.synthetic}
    assert sorted((q, c.kind, c.start_line, c.end_line) for q, c in found.items()) == sorted(EXPECTED)
    assert {c.language for c in found.values()} == {language}
    assert graph.files[0].parse_status == "ok"
    # The calls of the file reach their callables: run and twice call helper.
    assert {c.qualified_name for c in graph.callers_of("helper")} == {"Service.run", "twice"}


def test_typescript_dialects(tmp_path):
    # TSX reads `<T>(x) => x` and `<number>y` as markup; plain TypeScript files parse without
    # errors, and JSX in a .tsx file does too.
    generic = "export const id = <T>(x: T): T => x;\nconst n = <number>y;\nfunction use() { return id(n); }\n"
    write_tree(tmp_path, {
        "a.ts": generic,
        "b.mts": generic,
        "c.cts": generic,
        "view.tsx": "export function View() {\n  return <ul>{items.map((i) => <li>{show(i)}</li>)}</ul>;\n}\n"
                    "const pick = <T,>(x: T) => x;\n",
        "markup.ts": "const v = <div>text</div>;\n",
    })
    graph = _qov.analyze(tmp_path)
    status = {f.path.name: f.parse_status for f in graph.files}
    assert status == {"a.ts": "ok", "b.mts": "ok", "c.cts": "ok", "view.tsx": "ok", "markup.ts": "error"}
    by_file = {f.id: f.path.name for f in graph.files}
    found = {(by_file.get(c.file), c.qualified_name) for c in graph.callables}
    assert {("a.ts", "id"), ("a.ts", "use"), ("c.cts", "id"), ("view.tsx", "View"), ("view.tsx", "pick")} <= found


def test_robust_inputs(tmp_path):
    bundle = "".join(f"function f{i}(a){{return g{i}(a)}}var v{i}=function(){{}};" for i in range(4000))
    assert "\n" not in bundle and 100_000 < len(bundle) < 1_000_000
    deep = "const y = " + "f(" * 600 + "1" + ")" * 600 + ";\n" + "const x = " + "[" * 600 + "1" + "]" * 600 + ";\n"
    too_deep = "const x = " + "(" * 5000 + "1" + ")" * 5000 + ";\nfunction lost() {}\n"
    write_tree(tmp_path, {
        "broken.js": "function ok() {}\nfunction broken( {\n  const = ;\nclass {\n",
        "bundle.js": bundle,
        "deep.js": deep + "function after() {}\n",
        "too_deep.js": too_deep,
    })
    (tmp_path / "latin1.js").write_bytes(
        b"function caf\xe9() {}\nfunction fine() { return 1; }\nconst m = require('\xff');\n")
    graph = _qov.analyze(tmp_path)
    names = {c.qualified_name for c in graph.callables}
    assert {"ok", "after", "fine", "f0", "f3999"} <= names
    assert sum(1 for n in names if n.startswith("f") and n[1:].isdigit()) == 4000
    assert "lost" not in names
    statuses = {f.path.name: f.parse_status for f in graph.files}
    assert statuses["broken.js"] == "error" and statuses["bundle.js"] == "ok" and "too_deep.js" not in statuses
    assert "1 too-deep" in graph.notices[-1]
    # Asked to, the walk passes the bundle over as minified.
    skipped = _qov.analyze(tmp_path, skip_minified=True)
    assert "bundle.js" not in {f.path.name for f in skipped.files}


# A name bound by `require` or `import` stands for what it imports: a member function of the
# same name (`req.parse = function`, `v.format = function`) in this file or another is not it,
# called bare or on the module. A local module named like the binding still is.
REQUIRED_NAMES = {
    "lib/request.js": (
        "var parse = require('parseurl');\n"
        "var accepts = require('accepts');\n"
        "var req = module.exports = {};\n"
        "req.parse = function () { return 1; };\n"
        "req.accepts = function () { return 2; };\n"
        "function path() { return parse(this).pathname + accepts(this); }\n"
        "var contentType = require('content-type');\n"
        "function setCharset(type) { return contentType.format(type); }\n"
    ),
    "lib/show.js": (
        "const { format } = require('util');\n"
        "import render from 'render-lib';\n"
        "function show(x) { return format(x) + render(x); }\n"
    ),
    "lib/view.js": "const v = {};\nv.format = function () {};\nv.render = function () {};\n",
    "lib/local.js": "const helper = require('./helper');\nfunction use() { return helper(); }\n",
    "lib/helper.js": "function helper() { return 2; }\nmodule.exports = helper;\n",
}


def test_required_names_are_not_member_functions(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, REQUIRED_NAMES))
    by_id = {c.id: c.qualified_name for c in graph.callables}
    assert {(by_id[e.src], by_id[e.dst]) for e in graph.edges} == {("use", "helper")}


# Cut from express and commander. A bare call of a parameter (of a callback too) or of a
# variable names no callable, whatever function of the program bears the name; a name bound to
# a member of a required module is that member, and a call on a package's member is nothing of
# the tree; a nested function declaration is no member of anything, nor what a module hands
# out; a call on an untyped object whose name is a class's or a module file's reaches that
# class or file only, else every method of the name.
SCOPED_CALLS = {
    "lib/router/layer.js": (
        "var pathRegexp = require('path-to-regexp');\n"
        "function Layer(fn) { this.handle = fn; }\n"
        "Layer.prototype.handle_error = function handle_error(error, req, res, next) {\n"
        "  var fn = this.handle;\n"
        "  try { fn(error, req, res, next); } catch (err) { next(err); }\n"
        "};\n"
        "Layer.prototype.handle_request = function handle(req, res, next) {\n"
        "  var done = res.done;\n"
        "  [1].forEach((fn) => fn());\n"
        "  return next() || done();\n"
        "};\n"
        "module.exports = Layer;\n"
    ),
    "lib/router/index.js": (
        "var proto = module.exports = function () {};\n"
        "proto.param = function param(name, fn) { return name; };\n"
        "proto.route = function route(path) { return path; };\n"
        "proto.handle = function handle(req, res, out) {\n"
        "  next();\n"
        "  function next(err) { return out(err); }\n"
        "  function param(err) { return err; }\n"
        "};\n"
        "function fn() {}\n"
        "function done() {}\n"
    ),
    "lib/application.js": (
        "var Router = require('./router');\n"
        "var app = exports = module.exports = {};\n"
        "app.route = function route(path) { return this._router.route(path); };\n"
        "app.param = function param(name, fn) { this._router.param(name, fn); return this; };\n"
        "app.use = function use(fn) { return (function (req, res, next) { return next(); })(); };\n"
        "var View = require('./view');\n"
        "var resolve = require('path').resolve;\n"
        "var mime = require('send').mime;\n"
        "var query = require('./middleware/query');\n"
        "app.init = function init() { return resolve('views') + mime.lookup('x') + query({}); };\n"
    ),
    "lib/middleware/query.js": (
        "module.exports = function query(options) {\n"
        "  return function query(req, res, next) { return next(); };\n"
        "};\n"
    ),
    "lib/view.js": (
        "function View() {}\n"
        "View.prototype.resolve = function resolve(dir) { return dir; };\n"
        "View.prototype.lookup = function lookup(name) { return name; };\n"
    ),
    "lib/option.js": "class Option { name() { return 1; } }\nexports.Option = Option;\n",
    "lib/argument.js": "class Argument { name() { return 2; } }\nexports.Argument = Argument;\n",
    "lib/command.js": (
        "const { Option } = require('./option.js');\n"
        "class Command {\n"
        "  name() { return 3; }\n"
        "  names(options) { return options.map((option) => option.name()); }\n"
        "  sorted(a) { return a.name(); }\n"
        "  version(flags) { const versionOption = this.options[0]; return versionOption.name(); }\n"
        "}\n"
    ),
    # `s` may be any shape: an override reaches as far as the method it overrides.
    "lib/shape.js": (
        "class Shape { area() { return 0; } }\n"
        "class Square extends Shape { area() { return 1; } }\n"
        "function total(s) { return s.area(); }\n"
    ),
}


def test_calls_keep_to_javascript_scopes(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, SCOPED_CALLS))
    files = {f.id: f.path.name if f.path.name != "index.js" else "router" for f in graph.files}
    at = {c.id: f"{files[c.file].removesuffix('.js')}:{c.qualified_name}" for c in graph.callables}
    assert {(at[e.src], at[e.dst]) for e in graph.edges} == {
        ("router:handle", "router:handle.next"),
        ("application:route", "router:route"),
        ("application:param", "router:param"),
        ("command:Command.names", "option:Option.name"),
        # `a` is of no class its name tells: same-named methods of unrelated classes are no
        # one method, so `a.name()` reaches none of them.
        ("command:Command.version", "option:Option.name"),
        ("shape:total", "shape:Shape.area"),
        ("shape:total", "shape:Square.area"),
    }
    # The member call reaches the module's `proto.param`, never the nested `function param`.
    nested = {c.id for c in graph.callables if c.qualified_name == "handle.param" and c.start_line == 7}
    assert len(nested) == 1
    assert not any(e.dst in nested for e in graph.edges if at[e.src] == "application:param")


# TypeScript calls that named nothing: a class imported and constructed, a member call on an
# object cast to a class, and one on a parameter typed by a type alias (narrowed by
# instanceof), cut from rxjs's Subscription.
TS_RECEIVERS = {
    "Subscription.ts": (
        "type TeardownLogic = Subscription | (() => void)\n"
        "export class Subscription {\n"
        "  constructor() {}\n"
        "  add(t: unknown) { (t as Subscription)._addParent(this) }\n"
        "  has(t: TeardownLogic) { return t instanceof Subscription && t._hasParent(this) }\n"
        "  private _addParent(p: Subscription) { return p }\n"
        "  private _hasParent(p: Subscription) { return false }\n"
        "}\n"
    ),
    "use.ts": "import { Subscription } from './Subscription'\nexport function make() { return new Subscription() }\n",
}


def test_typescript_constructors_casts_and_alias_typed_receivers(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, TS_RECEIVERS))
    by_id = {c.id: c.qualified_name for c in graph.callables}
    assert {(by_id[e.src], by_id[e.dst]) for e in graph.edges} == {
        ("make", "Subscription.constructor"),
        ("Subscription.add", "Subscription._addParent"),
        ("Subscription.has", "Subscription._hasParent"),
    }


def test_typescript_cast_decides_the_receiver(tmp_path):
    # Two classes of the tree define `close`; the cast says which one the call means, so it
    # reaches that one alone and is sure of it. Without the cast's type the call would fan
    # out over both at medium.
    tree = write_tree(tmp_path, {
        "pool.ts": (
            "export class Pool { close() {} }\n"
            "export class Socket { close() {} }\n"
            "export function shut(x: unknown) { (x as Pool).close() }\n"
            "export function hang(y: unknown) { (y satisfies Socket).close() }\n"
        ),
    })
    graph = _qov.analyze(tree)
    by_id = {c.id: c.qualified_name for c in graph.callables}
    assert {(by_id[e.src], by_id[e.dst], e.confidence) for e in graph.edges} == {
        ("shut", "Pool.close", "high"),
        ("hang", "Socket.close", "high"),
    }


# Cut from real TypeScript and JavaScript projects. A receiver of a declared type (`this`, a
# parameter, a typed or `new`-initialised variable, a class field, inherited ones too, a
# constructor parameter property, what a method of declared return type gives) reaches only
# that type's methods; a type the tree does not declare is a library's and reaches nothing.
# A bare name never reaches a function set on a member; a member call never reaches a declared
# function or a variable holding one; a local function is named after its callable.
DECLARED_TYPES = {
    "src/app.ts": (
        "import { Response } from 'express'\n"
        "export class App {\n"
        "  toJSON() { return 1 }\n"
        "  send() { return 2 }\n"
        "  handleRequest() { return 3 }\n"
        "  listen(res: Response) {\n"
        "    const handleRequest = () => res.send()\n"
        "    return handleRequest() + this.handleRequest()\n"
        "  }\n"
        "}\n"
    ),
    "src/cache.ts": (
        "class Base { protected clearGc() { return 0 } }\n"
        "export class QueryCache extends Base { build() { this.clearGc(); return 1 } toJSON() { return 4 } }\n"
        "export class MutationCache { build() { return 2 } toJSON() { return 5 } }\n"
        "export class Client {\n"
        "  #queryCache: QueryCache\n"
        "  constructor(private app: App, private mutations = new MutationCache()) { this.#queryCache = new QueryCache() }\n"
        "  getQueryCache(): QueryCache { return this.#queryCache }\n"
        "  run(other: MutationCache) {\n"
        "    const q = this.getQueryCache().build()\n"
        "    const cache = this.getQueryCache()\n"
        "    const m: MutationCache = other\n"
        "    return q + cache.toJSON() + m.build() + this.app.toJSON()\n"
        "  }\n"
        "}\n"
        "import { App } from './app'\n"
    ),
    "src/schema.js": (
        "function optional(x) { return x }\n"
        "function wrap(inst) { inst.optional = () => optional(inst); return inst }\n"
        "function clone(a) { return a }\n"
        "function transform(v) { return v }\n"
        "function first() { const processError = (e) => processError(e.cause); return processError }\n"
        "function second() { const processError = (e) => processError(e.next); return processError }\n"
        "function use(inst, def) { return inst.clone() + def.transform(1) + optional(2) }\n"
    ),
    "src/utils.ts": "export function sleep(t: number) { return t }\n",
    "src/__tests__/utils.ts": "export function sleep(t: number) { return t + 1 }\n",
    "src/__tests__/a.test.ts": (
        "import { sleep } from './utils'\n"
        "export function waits() { const getState = () => 1; return sleep(1) + getState() }\n"
    ),
    "src/store.ts": "export function read(api: any) { return api.getState() }\n",
}


def test_declared_types_decide_typescript_and_javascript_callees(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, DECLARED_TYPES))
    files = {f.id: f.path.relative_to(tmp_path).as_posix() for f in graph.files}
    at = {c.id: f"{files[c.file].removeprefix('src/')}:{c.qualified_name}" for c in graph.callables}
    edges = {(at[e.src], at[e.dst]): e.confidence for e in graph.edges}
    assert set(edges) == {
        ("app.ts:App.listen", "app.ts:App.listen.handleRequest"),
        ("app.ts:App.listen", "app.ts:App.handleRequest"),
        ("cache.ts:QueryCache.build", "cache.ts:Base.clearGc"),
        ("cache.ts:Client.run", "cache.ts:Client.getQueryCache"),
        ("cache.ts:Client.run", "cache.ts:QueryCache.build"),
        ("cache.ts:Client.run", "cache.ts:QueryCache.toJSON"),
        ("cache.ts:Client.run", "cache.ts:MutationCache.build"),
        ("cache.ts:Client.run", "app.ts:App.toJSON"),
        ("schema.js:wrap.optional", "schema.js:optional"),
        ("schema.js:first.processError", "schema.js:first.processError"),
        ("schema.js:second.processError", "schema.js:second.processError"),
        ("schema.js:use", "schema.js:optional"),
        ("__tests__/a.test.ts:waits", "__tests__/utils.ts:sleep"),
        ("__tests__/a.test.ts:waits", "__tests__/a.test.ts:waits.getState"),
    }
    # What the declared type decides is sure; `res.send()` on express's Response is outside.
    assert edges[("cache.ts:Client.run", "app.ts:App.toJSON")] == "high"
    assert edges[("cache.ts:Client.run", "cache.ts:QueryCache.build")] == "high"


# Cut from real TypeScript and JavaScript projects. An object made by `new` is of the class it
# constructs; a method that returns `this` gives its own object to the next call of a chain;
# a class field holding an arrow function is a method whose `this` is the class's object;
# `super.m()` reaches the bases' `m` (also through a heritage written over several lines); a
# call on an object of unknown type reaches same-named methods only when they are one method
# and its overrides, never those of unrelated classes.
CHAINED_CALLS = {
    "src/walk.ts": (
        "export class RestWalker { startWalking(): number { return 0 } }\n"
        "export class ResyncFollowsWalker extends RestWalker { }\n"
        "export class DefinitionFinder { startWalking(): number { return 1 } }\n"
        "export function follows(p: number) {\n"
        "  return new ResyncFollowsWalker(p).startWalking() + (new DefinitionFinder()).startWalking() +\n"
        "    new Date().getTime()\n"
        "}\n"
    ),
    "src/observer.ts": (
        "export class QueryObserver<T> { bindMethods(): void {} }\n"
        "export class MutationObserver { bindMethods(): void {} }\n"
        "export class InfiniteQueryObserver<\n"
        "  T,\n"
        "  K extends string = string,\n"
        "> extends QueryObserver<\n"
        "  T\n"
        "> {\n"
        "  bindMethods(): void { super.bindMethods() }\n"
        "}\n"
    ),
    "lib/joinclause.js": (
        "class JoinClause {\n"
        "  _not(val) {\n"
        "    if (arguments.length === 1) { this._notFlag = val; return this; }\n"
        "    return this._notFlag;\n"
        "  }\n"
        "  onIn(column) { return column; }\n"
        "  onNotIn(column) { return this._not(true).onIn(column); }\n"
        "  handle = (req) => this.onIn(req);\n"
        "}\n"
        "module.exports = JoinClause;\n"
    ),
    "lib/compiler.js": (
        "class QueryCompiler { onIn(statement) { return statement; } }\n"
        "function compile(builder, join) { return builder.onIn(1) + join.handle(2); }\n"
        "module.exports = { QueryCompiler, compile };\n"
    ),
}


def test_constructed_chained_and_field_receivers(tmp_path):
    graph = _qov.analyze(write_tree(tmp_path, CHAINED_CALLS))
    files = {f.id: f.path.name for f in graph.files}
    at = {c.id: f"{files[c.file]}:{c.qualified_name}" for c in graph.callables}
    edges = {(at[e.src], at[e.dst]): e.confidence for e in graph.edges}
    assert set(edges) == {
        ("walk.ts:follows", "walk.ts:RestWalker.startWalking"),
        ("walk.ts:follows", "walk.ts:DefinitionFinder.startWalking"),
        ("observer.ts:InfiniteQueryObserver.bindMethods", "observer.ts:QueryObserver.bindMethods"),
        ("joinclause.js:JoinClause.onNotIn", "joinclause.js:JoinClause._not"),
        ("joinclause.js:JoinClause.onNotIn", "joinclause.js:JoinClause.onIn"),
        ("joinclause.js:JoinClause.handle", "joinclause.js:JoinClause.onIn"),
        ("compiler.js:compile", "joinclause.js:JoinClause.handle"),
    }
    assert edges[("walk.ts:follows", "walk.ts:DefinitionFinder.startWalking")] == "high"
    assert edges[("joinclause.js:JoinClause.onNotIn", "joinclause.js:JoinClause.onIn")] == "high"
