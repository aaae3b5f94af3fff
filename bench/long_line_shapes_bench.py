"""The long single-line shapes the grammar fuzz driver found costly, in every language.

Each shape is one line `x = x OP x OP ...` (or with `"a"` for `x`) cut to the given size (10 MB
by default), written to a file of the language (its name as in long_line_bench.py) and analysed
alone with one worker, in a child interpreter under a limit of 8 GiB of address space. Every run
must end with the file analysed or skipped, never with the interpreter ended, and under 1 GB.

    .venv/bin/python bench/long_line_shapes_bench.py [MEGABYTES] [--jobs N] [--shapes a,b] [lang ...]

Prints one line per language: `lang shape=outcome(seconds,cpu_seconds,peak_MB) ...` with the outcomes of
long_line_bench.py; `--jobs` runs that many children at once (each child's peak is its own).
"""
import os
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from long_line_bench import SHAPES as LANGUAGES, analyse_alone  # noqa: E402

# name -> (head, repeated unit); the head and one unit are `x = x OP x`.
SHAPES = {
    "name_plus": ("x = x", "+x"),
    "name_comma": ("x = x", ",x"),
    "name_semicolon": ("x = x", ";x"),
    "name_colons": ("x = x", "::x"),
    "string_bar": ('x = "a"', ' | "a"'),
    "string_comma": ('x = "a"', ' , "a"'),
    "string_dot": ('x = "a"', ' . "a"'),
}


# What a file of these languages starts with to be taken for one; the line follows it.
PREFIXES = {"kivy": "<W>:\n    text: ", "openapi": "openapi: 3.0.0\nx: ", "asyncapi": "asyncapi: 2.6.0\nx: "}


def line(shape, size, prefix=""):
    head, unit = SHAPES[shape]
    return (prefix + head + unit * ((size - len(head)) // len(unit) + 1))[:size]


def main():
    args = sys.argv[1:]
    mb = float(args.pop(0)) if args and args[0].replace(".", "").isdigit() else 10.0
    jobs, shapes = 1, list(SHAPES)
    while args and args[0].startswith("--"):
        flag, value = args.pop(0), args.pop(0)
        if flag == "--jobs":
            jobs = int(value)
        elif flag == "--shapes":
            shapes = value.split(",")
        else:
            sys.exit(f"unknown flag {flag}")
    langs = args or list(LANGUAGES)
    timeout = float(os.environ.get("LONG_LINE_BENCH_TIMEOUT", "300"))
    size = int(mb * 1_000_000)
    runs = [(lang, shape) for lang in langs for shape in shapes]
    with ThreadPoolExecutor(jobs) as pool:
        figures = pool.map(lambda r: analyse_alone(LANGUAGES[r[0]][0], line(r[1], size, PREFIXES.get(r[0], "")),
                                                   timeout), runs)
        # Each language's line as soon as its runs are done (a long sweep shows its progress).
        done = []
        for (lang, shape), figure in zip(runs, figures):
            done.append(f"{shape}={figure}")
            if len(done) == len(shapes):
                print(f"long_line_shapes mb={mb:g} {lang} " + " ".join(done), flush=True)
                done = []


if __name__ == "__main__":
    main()
