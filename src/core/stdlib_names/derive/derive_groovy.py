#!/usr/bin/env python3
"""groovy.txt from the Groovy 2.4 jar that Debian's groovy package installs
(/usr/share/java/groovy.jar) and the JDK, read by reflection with DeriveJvmLibrary.java: the
language's keywords (the LITERAL_ tokens of its parser: for, finally, ...) with the implicit
closure parameter `it` (a name the language gives, written here), the methods Groovy adds to
every object (DefaultGroovyMethods: each, times, ...), the methods of Closure (trampoline,
curry, ...), then the types of java.lang, groovy.lang and java.util, which Groovy imports by
default."""

import os
import subprocess

from listfile import HERE, write_list

JAR = "/usr/share/java/groovy.jar"

STEPS = [
    "fields:org.codehaus.groovy.antlr.parser.GroovyTokenTypes:LITERAL_",
    "static-methods:org.codehaus.groovy.runtime.DefaultGroovyMethods",
    "methods:groovy.lang.Closure",
    "jdk-types:java.lang",
    f"types:{JAR}:groovy.lang",
    "jdk-types:java.util",
]

IMPLICIT_PARAMETER = ["it"]


def main():
    out = subprocess.run(["java", "-cp", JAR, os.path.join(HERE, "DeriveJvmLibrary.java")] + STEPS,
                         check=True, capture_output=True, text=True).stdout
    write_list("groovy", IMPLICIT_PARAMETER + out.split("\n"), required=(
        "each", "times", "trampoline", "it", "finally", "for"))


if __name__ == "__main__":
    main()
