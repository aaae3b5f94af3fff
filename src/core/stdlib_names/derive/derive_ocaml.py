#!/usr/bin/env python3
"""ocaml.txt from the OCaml toplevel on the PATH (`#show_module Stdlib`): the most used modules
of the standard library (Buffer, Hashtbl, Sys, ...), its values in the order the library
declares them (raise, failwith, print_string, int_of_string, ...; operators and the
location values such as __FILE__ left out), then its other modules."""

import re
import subprocess

from listfile import write_list

# Modules that code uses most, ahead of the others (which follow in declaration order).
COMMON_MODULES = ["List", "Array", "String", "Printf", "Hashtbl", "Buffer", "Sys", "Option",
                  "Result", "Map", "Set", "Bytes", "Char", "Format", "Seq", "Filename"]


def main():
    out = subprocess.run(["ocaml", "-noprompt"], input="#show_module Stdlib;;\n", check=True,
                         capture_output=True, text=True).stdout
    modules = re.findall(r"^    module (\w+)\b", out, re.M)
    values = [v for v in re.findall(r"^    (?:val|external) (\w+) :", out, re.M)
              if not v.startswith("__")]
    for module in COMMON_MODULES:
        if module not in modules:
            raise SystemExit(f"ocaml: the library has no module {module}")
    write_list("ocaml", COMMON_MODULES + values + modules, required=(
        "Buffer", "Hashtbl", "int_of_string", "prerr_string", "Sys"))


if __name__ == "__main__":
    main()
