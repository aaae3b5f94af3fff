#!/usr/bin/env python3
"""python.txt from the running interpreter: its builtins, `sys.stdlib_module_names`, the
methods of the built-in types, then the public functions and classes of the most used standard modules,
in that order of priority."""

import builtins
import importlib
import sys

from listfile import write_list

# Standard modules whose members calls name most, most used first.
COMMON_MODULES = """
os os.path sys json re typing dataclasses contextlib collections itertools functools pathlib
subprocess shutil logging time datetime math random io argparse copy enum abc
asyncio threading tempfile glob hashlib base64 struct socket urllib.parse urllib.request
csv pickle uuid textwrap inspect traceback operator heapq bisect queue signal platform
warnings weakref statistics decimal fractions string unittest
""".split()

BUILTIN_TYPES = (str, list, dict, set, bytes, int, float, tuple, object)


def public(names):
    return [n for n in names if not n.startswith("_")]


def main():
    names = public(dir(builtins)) + ["__import__", "__name__", "__file__"]
    names += sorted(public(sys.stdlib_module_names))
    for t in BUILTIN_TYPES:
        names += public(dir(t))
    for module_name in COMMON_MODULES:
        module = importlib.import_module(module_name)
        members = getattr(module, "__all__", None) or dir(module)
        # Functions and classes only: calls do not name constants such as os.O_RDONLY.
        names += [m for m in public(members) if callable(getattr(module, m, None))]
    write_list("python", names, required=(
        "print", "len", "open", "os", "sys", "json", "re", "typing", "dataclass",
        "ExitStack", "listdir", "NotImplementedError"))


if __name__ == "__main__":
    main()
