#!/usr/bin/env python3
"""The lists that no toolchain or package on this machine can vouch for, each written by hand
from the language's published library reference in LANG_names.txt beside this script (most
used first): csharp, swift, dart, julia and hcl. This script only checks and writes them."""

from listfile import hand_names, write_list

TELLING = {
    "csharp": ("System", "Console", "WriteLine", "Task", "CancellationTokenSource",
               "ThenByDescending", "ToLookup"),
    "swift": ("print", "Calendar", "DispatchSemaphore", "Identifiable", "trimmingCharacters"),
    "dart": ("jsonDecode", "putIfAbsent", "FormatException", "UnsupportedError"),
    "julia": ("√", "filter!", "setindex!", "UInt64"),
    "hcl": ("file", "lookup", "merge", "join", "templatefile", "cidrnetmask", "zipmap"),
}


def main():
    for language, telling in TELLING.items():
        write_list(language, hand_names(f"{language}_names.txt"), required=telling)


if __name__ == "__main__":
    main()
