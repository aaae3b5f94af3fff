#!/usr/bin/env python3
"""haskell.txt from the GHC on the PATH: what `:browse` shows of the Prelude, then of the
base modules that code imports most: functions and class methods, types, classes and data
constructors (LT, Just, ...), operators written bare (++, >>=), qualifiers dropped."""

import re
import subprocess

from listfile import write_list

MODULES = ["Prelude", "Control.Monad", "Data.List", "Data.Maybe", "Data.Char",
           "Control.Concurrent.MVar", "Control.Concurrent", "Data.IORef", "Control.Exception",
           "System.IO", "Data.Either", "Data.Foldable", "Data.Traversable", "Data.Function",
           "Data.Functor", "Text.Read", "System.Exit", "System.Environment", "Data.Bits",
           "Data.Word", "Data.Int", "Data.Ord", "Data.Tuple"]

SIGNATURE = re.compile(r"^\s*(?:[\w']+\.)*\(?([^\s()]+?)\)? ::")
DECLARATION = re.compile(r"^(?:type|data|newtype|class)\b(?:.*=>)?\s+(?:[\w']+\.)*([A-Z][\w']*)")
CONSTRUCTOR = re.compile(r"(?:=|\|)\s*(?:[\w']+\.)*([A-Z][\w']*)")


def browse(module):
    out = subprocess.run(["ghc", "-e", f":browse {module}"], check=True, capture_output=True,
                         text=True).stdout
    names = []
    for line in out.splitlines():
        if m := DECLARATION.match(line):
            names.append(m.group(1))
            if line.startswith("data ") and "#" not in line:
                names += CONSTRUCTOR.findall(line)
        elif m := SIGNATURE.match(line):
            names.append(m.group(1).split(".")[-1] if m.group(1)[0].isalpha() else m.group(1))
    return names


def main():
    names = [n for module in MODULES for n in browse(module)]
    write_list("haskell", names, required=("curry", "foldl1", "takeMVar", "zipWithM_", "LT"))


if __name__ == "__main__":
    main()
