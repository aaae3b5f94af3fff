"""The share of real files that parse with errors, per language.

Analyzes the given directories and counts, for each language (or only those named with
--language), the files read and those whose parse tree holds an error node. With --list the
paths of the files with errors follow, one a line. Prints one line per language:

    LANGUAGE: FILES files, ERRORS with parse errors (SHARE%)

    python bench/parse_error_share.py [--language L ...] [--list] DIR ...

The corpora are gathered by bench/parse_error_corpora.sh, which calls this script.
"""
import argparse
import collections
import sys

import _qov


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--language", action="append", default=[], help="report only this language (repeatable)")
    parser.add_argument("--list", action="store_true", help="list the files with parse errors")
    parser.add_argument("dirs", nargs="+")
    args = parser.parse_args(argv)
    graph = _qov.analyze(args.dirs, jobs=2)
    files = collections.Counter()
    errors = collections.defaultdict(list)
    for f in graph.files:
        if args.language and f.language not in args.language:
            continue
        files[f.language] += 1
        if f.parse_status == "error":
            errors[f.language].append(str(f.path))
    for language in sorted(files):
        n, bad = files[language], len(errors[language])
        print(f"{language}: {n} files, {bad} with parse errors ({100.0 * bad / n:.1f}%)")
        if args.list:
            for path in sorted(errors[language]):
                print(f"  {path}")
    return 0 if files else 1


if __name__ == "__main__":
    sys.exit(main())
