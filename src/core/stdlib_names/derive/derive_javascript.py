#!/usr/bin/env python3
"""javascript.txt and typescript.txt from Node.js and the `typescript` npm package.

    derive_javascript.py TYPESCRIPT_LIB_DIR   (node_modules/typescript/lib of an install)

javascript: Node's global names and module-scope names, its built-in module ids
(`module.builtinModules`), the legacy RegExp properties ($&, $1 ... $9 and the rest), the
browser's global functions and singletons (`declare function` and `declare var x: T` of
lib.dom.d.ts), then the methods of the most used built-in objects and prototypes, read from
the running Node, with those of the document tree (from lib.dom.d.ts) before the less used
ones; the reserved words `delete` and `with` left out.

typescript: the javascript list without the names that in TypeScript code mostly call
methods of the program's own types (the event-emitter and binding methods below), then the
words `delete` and `with`, the global type aliases of lib.es5.d.ts and the later editions
(the utility types first) and their global interfaces that javascript does not already hold.
"""

import json
import os
import re
import subprocess
import sys

from listfile import COUNTS, read_list, unique, write_list

NODE_SCRIPT = r"""
const own = (o) => Object.getOwnPropertyNames(o).filter((n) => typeof n === 'string');
const methods = (o) => own(o).filter((n) => { try { return typeof o[n] === 'function'; } catch { return false; } });
const out = {
  globals: own(globalThis).filter((n) => !n.startsWith('_')),
  modules: require('module').builtinModules.filter((n) => !n.startsWith('_')),
  regexp: own(RegExp).filter((n) => n.startsWith('$')),
  methods: [
    methods(Function.prototype), methods(require('events').prototype), methods(console),
    methods(JSON), methods(Object), methods(Array), methods(Array.prototype),
    methods(String.prototype), methods(Promise), methods(Promise.prototype),
    methods(Map.prototype), methods(Set.prototype),
  ].flat(),
  more_methods: [
    methods(Number), methods(Math), methods(Object.prototype), methods(Date.prototype),
    methods(require('fs')), methods(require('path')), methods(require('stream').Readable.prototype),
  ].flat(),
};
process.stdout.write(JSON.stringify(out));
"""

# Module-scope names of a CommonJS module.
MODULE_SCOPE = ["require", "module", "exports", "__dirname", "__filename"]

# Document-tree interfaces whose methods scripts call most.
DOM_INTERFACES = ["NonElementParentNode", "ParentNode", "EventTarget", "Document", "Element",
                  "Node", "Storage", "Window"]

# Method names that are also reserved words (Map.prototype.delete, Array.prototype.with):
# the javascript list leaves them out; the typescript list holds them as words.
RESERVED_WORDS = {"delete", "with"}

# In TypeScript these mostly name methods of the program's own classes.
TS_DROPPED = ["addListener", "bind", "call", "close", "emit", "on", "once", "removeListener"]


def dom_names(lib_dir):
    with open(os.path.join(lib_dir, "lib.dom.d.ts"), encoding="utf-8") as f:
        text = f.read()
    functions = re.findall(r"^declare function (\w+)\(", text, re.M)
    singletons = re.findall(r"^declare var (\w+): \w+;", text, re.M)
    members = []
    for interface in DOM_INTERFACES:
        for body in re.findall(r"^interface %s\b[^{]*\{(.*?)^\}" % interface, text, re.M | re.S):
            members += re.findall(r"^    (\w+)(?:<[^>]*>)?\(", body, re.M)
    return functions, singletons, members


def typescript_extras(lib_dir, javascript):
    aliases, interfaces = [], []
    # lib.es5.d.ts first, then the later editions in order.
    editions = sorted((f for f in os.listdir(lib_dir) if re.match(r"lib\.es(5|20\d\d)[.a-z]*\.d\.ts$", f)),
                      key=lambda f: (f != "lib.es5.d.ts", f))
    for edition in editions:
        with open(os.path.join(lib_dir, edition), encoding="utf-8") as f:
            text = f.read()
        aliases += re.findall(r"^type (\w+)\b", text, re.M)
        interfaces += re.findall(r"^interface (\w+)\b", text, re.M)
    known = set(javascript)
    return unique(["delete", "with"] + [n for n in aliases + interfaces if n not in known])


def main():
    lib_dir = sys.argv[1]
    node = json.loads(subprocess.run(["node", "-e", NODE_SCRIPT], check=True,
                                     capture_output=True, text=True).stdout)
    functions, singletons, members = dom_names(lib_dir)
    names = (node["globals"] + MODULE_SCOPE + node["modules"] + node["regexp"] + functions
             + singletons + node["methods"] + members + node["more_methods"])
    names = [n for n in names if n not in RESERVED_WORDS]
    write_list("javascript", names, required=[
        "console", "JSON", "Promise", "fetch", "require", "setTimeout", "getElementById",
        "stream/consumers", "$&"] + [f"${i}" for i in range(1, 10)] + TS_DROPPED)
    javascript = read_list("javascript")
    kept = [n for n in javascript if n not in TS_DROPPED]
    extras = typescript_extras(lib_dir, javascript)
    needed = COUNTS["typescript"] - len(kept)
    write_list("typescript", kept + extras[:needed], required=[
        "Partial", "Record", "Readonly", "Omit", "ReturnType", "delete", "with"])


if __name__ == "__main__":
    main()
