#!/usr/bin/env python3
"""scala.txt from the Scala 2.11 library jars that Debian's scala packages install
(scala-library and scala-actors, in /usr/share/java), read by reflection with
DeriveJvmLibrary.java: the methods of Predef (its implicit conversions left out), the public types of the package scala
(Option, Tuple6, ...), the methods of the collection traits and of Option and Future
(reduceLeft, ...), then the types of scala.collection.mutable and immutable,
scala.concurrent, scala.actors (Actor, ActorRef, ...), scala.util and scala.io."""

import os
import re
import subprocess

from listfile import HERE, write_list

JARS = "/usr/share/java"
LIBRARY = f"{JARS}/scala-library.jar"
ACTORS = f"{JARS}/scala-actors.jar"

STEPS = [
    "methods:scala.Predef$",
    f"types:{LIBRARY}:scala",
    "methods:scala.collection.TraversableOnce",
    "methods:scala.collection.TraversableLike",
    "methods:scala.collection.SeqLike",
    "methods:scala.collection.MapLike",
    "methods:scala.Option",
    "methods:scala.concurrent.Future",
    f"types:{LIBRARY}:scala.collection.mutable",
    f"types:{LIBRARY}:scala.collection.immutable",
    f"types:{LIBRARY}:scala.concurrent",
    f"types:{ACTORS}:scala.actors",
    f"types:{LIBRARY}:scala.util",
    f"types:{LIBRARY}:scala.io",
]


# Predef's implicit conversions (int2Integer, intWrapper, intArrayOps, ...) are applied by
# the compiler; code does not call them by name.
IMPLICIT_CONVERSION = re.compile(r"[a-z]2[A-Za-z]|Wrapper$|ArrayOps$|CanBuildFrom$")


def main():
    out = subprocess.run(["java", "-cp", f"{LIBRARY}:{ACTORS}",
                          os.path.join(HERE, "DeriveJvmLibrary.java")] + STEPS,
                         check=True, capture_output=True, text=True).stdout
    names = [n for n in out.split("\n") if not IMPLICIT_CONVERSION.search(n)]
    write_list("scala", names, required=(
        "Future", "Actor", "ActorRef", "LinkedHashSet", "reduceLeft", "Tuple6"))


if __name__ == "__main__":
    main()
