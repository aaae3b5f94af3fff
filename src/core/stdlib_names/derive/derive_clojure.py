#!/usr/bin/env python3
"""clojure.txt from the Clojure on the PATH: the public vars of clojure.string and
clojure.java.io as code refers to them through their usual aliases (str/split-lines,
io/writer), the special forms, then the public vars of clojure.core in the order its source
defines them (the language's foundations first: list, cons, let, fn, ...)."""

import subprocess

from listfile import write_list

CLOJURE = r"""
(require 'clojure.string 'clojure.java.io)
(doseq [[ns alias] [['clojure.string "str"] ['clojure.java.io "io"]]
        s (sort (keys (ns-publics ns)))]
  (println (str alias "/" s)))
(doseq [s (sort (keys (. clojure.lang.Compiler specials)))] (println s))
(doseq [[s v] (sort-by (fn [[s v]] [(or (:line (meta v)) Integer/MAX_VALUE) (str s)])
                       (ns-publics 'clojure.core))]
  (println s))
"""


def main():
    out = subprocess.run(["clojure", "-e", CLOJURE], check=True, capture_output=True,
                         text=True).stdout
    write_list("clojure", out.split("\n"), required=(
        "->", "->>", "add-watch", "zero?", "io/writer", "str/split-lines"))


if __name__ == "__main__":
    main()
