"""Measures `_qov`'s Python call edges against an oracle built with the interpreter's own
`ast` and `symtable` modules, on the calls whose target is certain:

- a plain name `f(...)` inside a function, where `f` is a module-level name of the calling
  module (not local, not bound in an enclosing function: `symtable` decides) bound exactly
  once in that module, by `def f` or by `from M import n [as f]` (relative imports
  included; re-exports followed) that reaches a module-level `def` of the tree;
- `self.m(...)` directly inside a method of class C whose first parameter is `self`, where C
  defines `m` itself (once, not a property) and no class of the tree that derives from C
  (by base name, transitively) defines `m` again;
- `super().m(...)` directly inside a method of a class with exactly one base, the base
  found in the tree (defined in the module or from-imported), `m` found along the chain of
  single bases.

A site is matched by file and start byte (the call's first byte, which `ast` gives as the
line and the UTF-8 column); its target by file and `def` line. Of `_qov`'s non-reference
edges at a site, those whose target bears the call's name or the oracle target's name are
the site's edges.

    python bench/python_edge_oracle.py [--misses FILE] DIR...

Each DIR is analysed on its own (a package directory, or a directory of modules); one line
per DIR: its name, the oracle's calls, the edges at them, precision and recall.
"""
import argparse
import ast
import collections
import symtable
import sys
import warnings
from pathlib import Path

import _qov

SKIP_DIRS = {"bin", "obj", "venv", "dist", ".git", ".venv", "build", ".next", ".nuxt", "vendor", "target",
             ".cargo", ".gradle", "__pycache__", "node_modules", "site-packages"}


class Module:
    def __init__(self, path: Path, source: bytes, tree: ast.Module, table: symtable.SymbolTable):
        self.path = path
        self.source = source
        self.tree = tree
        self.table = table
        self.line_starts = [0]
        for i, b in enumerate(source):
            if b == 0x0A:
                self.line_starts.append(i + 1)
        self.bindings = module_bindings(tree)  # name -> list of binding nodes
        self.globals_declared = declared_globals(tree)

    def byte_of(self, node) -> int:
        return self.line_starts[node.lineno - 1] + node.col_offset


def target_names(node, out):
    if isinstance(node, ast.Name):
        out.append(node.id)
    elif isinstance(node, (ast.Tuple, ast.List)):
        for e in node.elts:
            target_names(e, out)
    elif isinstance(node, ast.Starred):
        target_names(node.value, out)


def module_bindings(tree: ast.Module):
    """Every binding of a name at module level (not inside functions or classes)."""
    out = collections.defaultdict(list)

    def walk(stmts):
        for s in stmts:
            visit(s)

    def visit(node):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            out[node.name].append(node)
            return
        if isinstance(node, ast.Import):
            for a in node.names:
                out[a.asname or a.name.split(".")[0]].append(node)
            return
        if isinstance(node, ast.ImportFrom):
            for a in node.names:
                out[a.asname or a.name].append((node, a))
            return
        if isinstance(node, ast.Lambda):
            return
        if isinstance(node, ast.Name) and isinstance(node.ctx, (ast.Store, ast.Del)):
            out[node.id].append(node)
        if isinstance(node, ast.ExceptHandler) and node.name:
            out[node.name].append(node)
        if isinstance(node, (ast.MatchAs, ast.MatchStar)) and node.name:
            out[node.name].append(node)
        for child in ast.iter_child_nodes(node):
            visit(child)

    walk(tree.body)
    return out


def declared_globals(tree):
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Global):
            names.update(node.names)
    return names


def class_bindings(cls: ast.ClassDef):
    out = collections.defaultdict(list)
    for s in cls.body:
        for node in ast.walk(s) if not isinstance(s, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)) else [s]:
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                out[node.name].append(node)
            elif isinstance(node, ast.Name) and isinstance(node.ctx, (ast.Store, ast.Del)):
                out[node.id].append(node)
            elif isinstance(node, (ast.Import, ast.ImportFrom)):
                for a in node.names:
                    out[a.asname or a.name.split(".")[0]].append(node)
    return out


def is_property(fn) -> bool:
    for d in fn.decorator_list:
        text = ast.unparse(d)
        if "property" in text or text.endswith((".setter", ".getter", ".deleter")) or "cached" in text:
            return True
    return False


def base_name(expr):
    if isinstance(expr, ast.Name):
        return expr.id
    if isinstance(expr, ast.Attribute):
        return expr.attr
    if isinstance(expr, ast.Subscript):
        return base_name(expr.value)
    return None


class Tree:
    def __init__(self, root: Path):
        self.root = root
        self.modules = {}  # path -> Module
        for path in sorted(root.rglob("*.py")):
            if any(part in SKIP_DIRS for part in path.relative_to(root).parts[:-1]):
                continue
            try:
                source = path.read_bytes()
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    tree = ast.parse(source, str(path))
                    table = symtable.symtable(source.decode("utf-8"), str(path), "exec")
            except (SyntaxError, ValueError, UnicodeDecodeError, RecursionError):
                continue
            self.modules[path] = Module(path, source, tree, table)
        self.by_dotted = {}
        for path in self.modules:
            self.by_dotted[dotted_name(path)] = path
        # Every class of the tree by simple name, with its module.
        self.classes = collections.defaultdict(list)
        for m in self.modules.values():
            for node in ast.walk(m.tree):
                if isinstance(node, ast.ClassDef):
                    self.classes[node.name].append((m, node))
        self.subclasses = collections.defaultdict(list)  # base simple name -> derived classes
        for name, entries in self.classes.items():
            for m, cls in entries:
                for b in cls.bases:
                    bn = base_name(b)
                    if bn:
                        self.subclasses[bn].append(cls)

    # ---- modules ----

    def module_file(self, importer: Path, level: int, module: str):
        if level == 0:
            return self.by_dotted.get(module)
        base = importer.parent
        for _ in range(level - 1):
            base = base.parent
        if module:
            base = base.joinpath(*module.split("."))
        for candidate in (base.with_suffix(".py") if module else None, base / "__init__.py"):
            if candidate is not None and candidate in self.modules:
                return candidate
        return None

    def module_level_def(self, path: Path, name: str):
        """The module-level `def` that `name` certainly names in the module at `path`."""
        return self.module_level(path, name, (ast.FunctionDef, ast.AsyncFunctionDef), 0)

    def module_level_class(self, path: Path, name: str):
        return self.module_level(path, name, (ast.ClassDef,), 0)

    def module_level(self, path: Path, name: str, kinds, depth):
        """(path, node) of the definition of one of `kinds` that `name` is bound to exactly
        once at module level, following from-imports (relative ones included)."""
        if depth > 6 or path not in self.modules:
            return None
        m = self.modules[path]
        binds = m.bindings.get(name, [])
        if len(binds) != 1 or name in m.globals_declared:
            return None
        b = binds[0]
        if isinstance(b, kinds):
            return (path, b)
        if isinstance(b, tuple):
            node, alias = b
            if alias.name == "*":
                return None
            target = self.module_file(path, node.level, node.module or "")
            if target is None:
                return None
            # A submodule of that name is no function or class of the package.
            if (target.parent / alias.name / "__init__.py") in self.modules or \
                    (target.parent / (alias.name + ".py")) in self.modules and target.name == "__init__.py":
                return None
            return self.module_level(target, alias.name, kinds, depth + 1)
        return None

    def overridden_below(self, cls: ast.ClassDef, method: str, seen=None) -> bool:
        seen = seen if seen is not None else set()
        for sub in self.subclasses.get(cls.name, []):
            if id(sub) in seen:
                continue
            seen.add(id(sub))
            if method in class_bindings(sub) or self.overridden_below(sub, method, seen):
                return True
        return False


def dotted_name(path: Path) -> str:
    parts = [path.stem]
    d = path.parent
    while (d / "__init__.py").exists():
        parts.append(d.name)
        if d.parent == d:
            break
        d = d.parent
    name = ".".join(reversed(parts))
    return name[: -len(".__init__")] if name.endswith(".__init__") else name


def scope_tables(table):
    """Every symbol table below `table`, by (kind, name, line)."""
    out = {}
    stack = [table]
    while stack:
        t = stack.pop()
        out.setdefault((t.get_type(), t.get_name(), t.get_lineno()), t)
        stack.extend(t.get_children())
    return out


COMPREHENSIONS = {ast.ListComp: "listcomp", ast.SetComp: "setcomp", ast.DictComp: "dictcomp",
                  ast.GeneratorExp: "genexpr"}


def oracle_calls(tree: Tree):
    """(file, site byte) -> (call name, target file, target def line)."""
    out = {}
    for path, m in tree.modules.items():
        tables = scope_tables(m.table)

        def table_for(node):
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                return tables.get(("function", node.name, node.lineno))
            if isinstance(node, ast.Lambda):
                return tables.get(("function", "lambda", node.lineno))
            if isinstance(node, ast.ClassDef):
                return tables.get(("class", node.name, node.lineno))
            kind = COMPREHENSIONS.get(type(node))
            if kind:
                return tables.get(("function", kind, node.lineno))
            return None

        def visit_body(stmts, scope_stack, classes, method):
            for s in stmts:
                visit(s, scope_stack, classes, method)

        def visit(node, scope_stack, classes, method):
            # scope_stack: symbol tables, innermost last; classes: enclosing ClassDef per
            # function level; method: (ClassDef, FunctionDef) when directly in a method.
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                for d in node.decorator_list:
                    visit(d, scope_stack, classes, method)
                t = table_for(node)
                if t is None:
                    return
                cls = classes[-1] if classes and classes[-1] is not None else None
                own = (cls, node) if cls is not None else None
                visit_body(node.body, scope_stack + [t], classes + [None], own)
                return
            if isinstance(node, ast.ClassDef):
                for d in node.decorator_list + node.bases:
                    visit(d, scope_stack, classes, method)
                t = table_for(node)
                if t is None:
                    return
                visit_body(node.body, scope_stack + [t], classes + [node], None)
                return
            if isinstance(node, ast.Lambda) or type(node) in COMPREHENSIONS:
                t = table_for(node)
                if t is None:
                    return
                for child in ast.iter_child_nodes(node):
                    visit(child, scope_stack + [t], classes, method)
                return
            if isinstance(node, ast.Call) and len(scope_stack) > 1 and any(
                    t.get_type() == "function" and t.get_name() not in COMPREHENSIONS.values()
                    and t.get_name() != "lambda" for t in scope_stack[1:]):
                target = certain_target(node, scope_stack, method)
                if target is not None:
                    out[(path, m.byte_of(node))] = target
            for child in ast.iter_child_nodes(node):
                visit(child, scope_stack, classes, method)

        def certain_target(call, scope_stack, method):
            fn = call.func
            if isinstance(fn, ast.Name):
                try:
                    sym = scope_stack[-1].lookup(fn.id)
                except KeyError:
                    return None
                if sym.is_local() or sym.is_free() or not sym.is_global() or sym.is_declared_global():
                    return None
                hit = tree.module_level_def(path, fn.id)
                if hit is None:
                    return None
                return (fn.id, hit[0], hit[1].lineno, hit[1].name)
            if not isinstance(fn, ast.Attribute) or method is None or scope_stack[-1].get_type() != "function":
                return None
            cls, func = method
            # Directly inside the method (not in a lambda or comprehension of it).
            if scope_stack[-1].get_name() != func.name or scope_stack[-1].get_lineno() != func.lineno:
                return None
            name = fn.attr
            if isinstance(fn.value, ast.Name) and fn.value.id == "self":
                args = func.args.posonlyargs + func.args.args
                if not args or args[0].arg != "self" or func.decorator_list and any(
                        "staticmethod" in ast.unparse(d) or "classmethod" in ast.unparse(d) for d in func.decorator_list):
                    return None
                if any(isinstance(n, ast.Name) and n.id == "self" and isinstance(n.ctx, ast.Store)
                       for n in ast.walk(func)):
                    return None
                binds = class_bindings(cls).get(name, [])
                if len(binds) != 1 or not isinstance(binds[0], (ast.FunctionDef, ast.AsyncFunctionDef)):
                    return None
                if is_property(binds[0]) or tree.overridden_below(cls, name):
                    return None
                if any(isinstance(n, ast.Attribute) and n.attr == name and isinstance(n.ctx, ast.Store)
                       for n in ast.walk(cls)):
                    return None
                return (name, path, binds[0].lineno, name)
            if isinstance(fn.value, ast.Call) and isinstance(fn.value.func, ast.Name) and \
                    fn.value.func.id == "super" and not fn.value.args and not fn.value.keywords:
                current_path, current = path, cls
                for _ in range(8):
                    if len(current.bases) != 1 or current.keywords:
                        return None
                    b = current.bases[0]
                    if not isinstance(b, ast.Name):
                        return None
                    hit = tree.module_level_class(current_path, b.id)
                    if hit is None:
                        return None
                    current_path, current = hit
                    binds = class_bindings(current).get(name, [])
                    if binds:
                        if len(binds) != 1 or not isinstance(binds[0], (ast.FunctionDef, ast.AsyncFunctionDef)):
                            return None
                        if is_property(binds[0]):
                            return None
                        return (name, current_path, binds[0].lineno, name)
                return None
            return None

        visit_body(m.tree.body, [m.table], [None], None)
    return out


def qov_edges(root: Path):
    """(file, site byte) -> list of (target file, target line, target name)."""
    graph = _qov.analyze(str(root))
    files = {f.id: Path(f.path) for f in graph.files}
    callables = {c.id: c for c in graph.callables}
    out = collections.defaultdict(list)
    for e in graph.edges:
        if e.via == "reference":
            continue
        src = callables[e.src]
        dst = callables[e.dst]
        if src.language != "python" or dst.language != "python":
            continue
        src_file = files[src.file]
        if not src_file.is_absolute():
            src_file = root / src_file
        dst_file = files[dst.file]
        if not dst_file.is_absolute():
            dst_file = root / dst_file
        out[(src_file.resolve(), e.site_byte)].append((dst_file.resolve(), dst.start_line, dst.simple_name,
                                                       dst.qualified_name))
    return out


def measure(root: Path, misses):
    root = root.resolve()
    tree = Tree(root)
    oracle = oracle_calls(tree)
    edges = qov_edges(root)
    site_edges = 0
    right_edges = 0
    found = 0
    for (path, byte), (name, tfile, tline, tname) in sorted(oracle.items(), key=lambda kv: (str(kv[0][0]), kv[0][1])):
        got = [e for e in edges.get((path.resolve(), byte), []) if e[2] in (name, tname)]
        hit = [e for e in got if e[0] == tfile.resolve() and e[1] == tline]
        site_edges += len(got)
        right_edges += len(hit)
        found += 1 if hit else 0
        if misses is not None and (not hit or len(got) != len(hit)):
            line = tree.modules[path].source[:byte].count(b"\n") + 1
            wrong = [f"{e[3]}" for e in got if e not in hit]
            kind = "missed" if not hit else "extra"
            misses.write(f"{kind}\t{path.relative_to(root)}:{line}\t{name}()\t-> {tfile.relative_to(root)}:{tline}"
                         f"\twrong: {', '.join(wrong)}\n")
    precision = right_edges / site_edges if site_edges else 1.0
    recall = found / len(oracle) if oracle else 1.0
    return len(oracle), site_edges, precision, recall


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--misses", help="write every missed call and wrong edge to this file")
    parser.add_argument("dirs", nargs="+")
    args = parser.parse_args()
    misses = open(args.misses, "w") if args.misses else None
    sys.setrecursionlimit(10000)
    for d in args.dirs:
        root = Path(d)
        if misses is not None:
            misses.write(f"# {root}\n")
        calls, site_edges, precision, recall = measure(root, misses)
        print(f"{root.name}: certain calls {calls}, qov edges at them {site_edges}, "
              f"precision {precision:.4f}, recall {recall:.4f}", flush=True)
    if misses is not None:
        misses.close()


if __name__ == "__main__":
    main()
