#!/usr/bin/env python3
"""java.txt from the JDK on the PATH: DeriveJava.java reads java.base through the jrt file
system and reflection (public top-level types of java.lang and java.util, the public methods
of the most used classes, then the types of further java.base packages)."""

import os
import subprocess

from listfile import HERE, write_list


def main():
    out = subprocess.run(["java", os.path.join(HERE, "DeriveJava.java")], check=True,
                         capture_output=True, text=True).stdout
    write_list("java", out.split(), required=(
        "System", "String", "ArrayList", "Optional", "Override", "ClassCastException",
        "asList", "toCharArray"))


if __name__ == "__main__":
    main()
