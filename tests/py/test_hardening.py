"""Hostile trees: files that crashed the interpreter inside a grammar, parses that ran for
minutes, configuration entries that blocked every run, path strings that named another
file. A run that could crash or hang happens in a child interpreter, so it fails one test
instead of killing the runner."""
import json
import os
import random
import re
import subprocess
import sys
from pathlib import Path

import pytest

import _qov
from trees import write_tree

CHILD = r"""
import json, sys
from pathlib import Path
import _qov
graph = _qov.analyze(sys.argv[1], **json.loads(sys.argv[2]))
m = graph.metrics
print(json.dumps({
    "files": {Path(f.path).name: [f.language, f.parse_status] for f in graph.files},
    "analyzed": m.files_analyzed, "errored": m.files_errored, "skipped": m.files_skipped,
    "jobs": graph.jobs,
}))
"""


def analyze_in_child(root, timeout=300, cwd=None, env=None, **kw):
    proc = subprocess.run([sys.executable, "-c", CHILD, str(root), json.dumps(kw)], capture_output=True,
                          text=True, timeout=timeout, cwd=cwd, env=env)
    assert proc.returncode == 0, f"child ended with {proc.returncode}:\n{proc.stderr[-3000:]}"
    return json.loads(proc.stdout), proc.stderr


def python_staircase(levels):
    return "".join(" " * i + "if x:\n" for i in range(levels)) + " " * levels + 'y = "abc"\n'


def openapi_staircase(levels):
    return "openapi: 3.0.0\n" + "".join(" " * i + f"k{i}:\n" for i in range(levels)) + " " * levels + "v: 1\n"


def perl_heredocs(count):
    head = "print " + ", ".join(f"<<E{i}" for i in range(count)) + ";\n"
    return head + "".join(f"body {i}\nE{i}\n" for i in range(count))


GRAMMAR_CASES = {
    "deep.py": python_staircase(511),
    "api.yaml": openapi_staircase(253),
    "nested.kt": 'val x = ' + '"${' * 1100 + "\n",
    "eight.pl": perl_heredocs(8),
    "sixteen.pl": perl_heredocs(16),
    "any.swift": "let x = 1\nfunc f() -> Int { return x }\n",
    # A heredoc word longer than the byte its length was saved in: the scanner read its
    # state back short and its own check ended the process.
    "word.rb": "x = <<`" + "a" * 300 + "`\nbody\n" + "a" * 300 + "\n",
}


def test_files_that_crashed_a_grammar_are_analysed(tmp_path):
    write_tree(tmp_path, GRAMMAR_CASES)
    out, stderr = analyze_in_child(tmp_path)
    assert stderr == ""
    # Nesting beyond what a scanner's saved state can hold parses with errors; the heredoc
    # grammar reads some lines of several heredocs with errors. None of it crashes.
    assert {name: language for name, (language, _) in out["files"].items()} == {
        "deep.py": "python", "api.yaml": "openapi", "nested.kt": "kotlin", "eight.pl": "perl",
        "sixteen.pl": "perl", "any.swift": "swift", "word.rb": "ruby",
    }
    assert all(status in ("ok", "error") for _, status in out["files"].values())
    assert out["files"]["nested.kt"][1] == "error"
    assert out["files"]["any.swift"][1] == "ok"
    assert out["files"]["word.rb"][1] == "ok"


def random_text_bytes(seed, size):
    """Random bytes without NUL, so that the walker does not set them aside as binary."""
    rng = random.Random(seed)
    return bytes(rng.randrange(1, 256) for _ in range(size))


def test_random_bytes_finish_quickly(tmp_path):
    # Such bytes sent error recovery or a scanner searching for minutes (the Julia scanner
    # rereads ahead at every position); the work budget ends it. Each file is analysed
    # with errors or skipped as a parse error, never waited for.
    for seed in range(3):
        (tmp_path / f"noise{seed}.ts").write_bytes(random_text_bytes(seed, 1472))
    (tmp_path / "noise.jl").write_bytes(random_text_bytes(7, 128 * 1024))
    out, _ = analyze_in_child(tmp_path, timeout=120)
    assert out["files"] == {f"noise{seed}.ts": ["typescript", "error"] for seed in range(3)}
    assert out["errored"] == 1  # noise.jl: the parse was abandoned


def test_configuration_entries_that_are_not_regular_files_are_passed_over(tmp_path):
    # A FIFO in the input directory and a link to /dev/zero above it: a read of either
    # would block or never end. The regular file further up is the configuration.
    top = tmp_path / "top"
    tree = top / "mid" / "tree"
    write_tree(tree, {"a.py": "def f():\n    pass\n"})
    (top / "qov-deadcode.toml").write_text('roots = ["x"]\nbogus = 1\n')
    os.mkfifo(tree / "qov-deadcode.toml")
    os.symlink("/dev/zero", top / "mid" / "qov-deadcode.toml")
    proc = subprocess.run([sys.executable, "-c", CHILD, str(tree), "{}"], capture_output=True, text=True,
                          timeout=120)
    # The regular file is found and read: its unknown key fails the run, with its path.
    assert proc.returncode == 1
    assert f"in {top / 'qov-deadcode.toml'}: parsing dead-code configuration" in proc.stderr

    # Without it the search ends in the working directory, where another FIFO waits.
    (top / "qov-deadcode.toml").unlink()
    cwd = tmp_path / "cwd"
    cwd.mkdir()
    os.mkfifo(cwd / "qov-deadcode.toml")
    out, _ = analyze_in_child(tree, timeout=120, cwd=cwd)
    assert out["files"] == {"a.py": ["python", "ok"]}


@pytest.mark.parametrize("option", ["paths", "roots", "ignore_file"])
def test_a_nul_in_a_path_is_refused(tmp_path, option):
    # Cut at the NUL, the path would name another file; refused as os functions do.
    write_tree(tmp_path, {"a.py": "x = 1\n", "b.py": "y = 2\n"})
    bad = str(tmp_path / "a.py") + "\0b.py"
    with pytest.raises(ValueError) as refused:
        if option == "paths":
            _qov.analyze(bad)
        else:
            _qov.analyze(tmp_path, **{option: bad})
    assert refused.value.args == ("embedded null byte",)
    with pytest.raises(ValueError) as refused:
        _qov.analyze([str(tmp_path / "b.py"), Path(bad)])
    assert refused.value.args == ("embedded null byte",)


def run_summary(graph):
    (line,) = [n for n in graph.notices if n.startswith("qov: ") and " analyzed, " in n]
    return line


def test_inputs_that_cannot_be_analysed_are_named(tmp_path):
    # Such inputs gave an empty graph and no word, or said "does not exist" of a path that
    # may exist: now each is a named skip or an error that says what is wrong.
    write_tree(tmp_path, {"tree/a.py": "def f():\n    pass\n"})
    os.mkfifo(tmp_path / "pipe")
    os.symlink(tmp_path / "pipe", tmp_path / "to-pipe")
    os.symlink("/dev/null", tmp_path / "to-device")
    for root in ("pipe", "to-pipe", "to-device"):
        graph = _qov.analyze(tmp_path / root)
        assert run_summary(graph).startswith("qov: 1 files, 0 analyzed, 1 skipped (1 parse-error); "), root

    os.symlink("loop", tmp_path / "loop")
    long_name = tmp_path / ("x" * 300)
    os.mkdir(tmp_path / "dir")
    for path, message in [
        (tmp_path / "loop", f"input path cannot be reached: {tmp_path / 'loop'}: Too many levels of symbolic links"),
        (long_name, f"input path cannot be reached: {long_name}: File name too long"),
        (tmp_path / "missing", f"input path does not exist: {tmp_path / 'missing'}"),
    ]:
        with pytest.raises(_qov.QovError) as failed:
            _qov.analyze([tmp_path / "tree", path])
        assert str(failed.value) == message

    # The extra ignore file must be a file that can be read.
    for ignore_file, reason in [(tmp_path / "missing", "open {}: No such file or directory"),
                                (tmp_path / "dir", "read {}: Is a directory"),
                                (tmp_path / "pipe", "open {}: not a regular file"),
                                ("/dev/null", "open {}: not a regular file")]:
        with pytest.raises(_qov.QovError) as failed:
            _qov.analyze(tmp_path / "tree", ignore_file=ignore_file)
        assert str(failed.value) == "walking input paths: reading --ignore-file: " + reason.format(ignore_file)


def dead_end_ladder(levels):
    """e calls h; h calls the first rung of a ladder of two-way branches whose last rung calls
    h again (every path through the ladder is cut where it would repeat h), then the leaf x."""
    lines = ["def e():\n    h()\n", "def h():\n    a1()\n    b1()\n    x()\n", "def x():\n    pass\n"]
    for i in range(1, levels + 1):
        body = f"    a{i + 1}()\n    b{i + 1}()\n" if i < levels else "    h()\n"
        lines += [f"def {p}{i}():\n{body}" for p in "ab"]
    return "".join(lines)


@pytest.mark.parametrize("levels, max_paths, stopped", [(8, 1000, False), (16, 1, True)])
def test_a_path_walk_among_dead_ends_stops_at_its_step_budget(tmp_path, levels, max_paths, stopped):
    # The dead ends count as no path, so `max_paths` never ended the walk: 2^levels of them
    # (31 s for a 1.9 KB file). The walk now also stops after (max_paths + 1) x (callables
    # + edges) steps, and says so as a stop at max_paths does; a walk within that is whole.
    write_tree(tmp_path, {"m.py": dead_end_ladder(levels)})
    graph = _qov.analyze(tmp_path, filter=["^m\\.h$"], hops=0, max_paths=max_paths)
    # Stopped among the dead ends, the walk has not reached the one path it would keep.
    assert sorted(c.qualified_name for c in graph.callables) == ([] if stopped else ["m.e", "m.h", "m.x"])
    stops = [n for n in graph.notices if n.startswith("qov: -n 0 stopped at --max-paths")]
    assert stops == ([f"qov: -n 0 stopped at --max-paths {max_paths} (0 path(s) kept) \u2014 the graph omits paths "
                      "that exist; raise --max-paths or narrow --filter"] if stopped else [])


def test_the_length_of_paths_is_only_a_hint(tmp_path):
    write_tree(tmp_path, {"a.py": "x = 1\n"})

    class Huge(list):
        def __len__(self):
            return 2 ** 62

    graph = _qov.analyze(Huge([tmp_path / "a.py"]))
    assert [Path(f.path).name for f in graph.files] == ["a.py"]


def test_jobs_above_the_processor_count_run_on_that_many_threads(tmp_path):
    write_tree(tmp_path, {f"m{i}.py": f"def f{i}():\n    pass\n" for i in range(50)})
    jobs = (os.cpu_count() or 2) * 3
    out, stderr = analyze_in_child(tmp_path, jobs=jobs)
    assert out["jobs"] == jobs
    assert out["analyzed"] == 50
    assert stderr == ""


LIMITED_CHILD = r"""
import json, resource, sys
limit = int(sys.argv[2])
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
import _qov
try:
    graph = _qov.analyze(sys.argv[1], **json.loads(sys.argv[3]))
except _qov.QovError as e:
    print(json.dumps({"error": str(e)}))
else:
    document = graph.to_dict()
    files = [*document["files"].values(), *document["file_audits"]]
    print(json.dumps({"jobs": graph.jobs, "analyzed": graph.metrics.files_analyzed,
                      "errored": graph.metrics.files_errored,
                      "skips": {Path(f["path"]).name: f["skip_reason"] for f in files if "skip_reason" in f},
                      "peak_bytes": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
"""


def analyze_with_address_space(root, limit, timeout=300, **kw):
    """Runs an analysis in a child interpreter whose address space is limited to `limit` bytes."""
    proc = subprocess.run([sys.executable, "-c", "from pathlib import Path" + LIMITED_CHILD, str(root), str(limit),
                           json.dumps(kw)], capture_output=True, text=True, timeout=timeout)
    assert proc.returncode == 0, f"child ended with {proc.returncode}:\n{proc.stderr[-3000:]}"
    return json.loads(proc.stdout), proc.stderr


@pytest.mark.parametrize("jobs", [48, 65535])
def test_a_pool_whose_threads_cannot_start_is_an_error(tmp_path, jobs):
    # Every worker reserves a 128 MiB stack: 48 of them do not fit in 3 GiB of address
    # space. The threading runtime would end the process when it failed to start one.
    # 65,535 threads pass the system's limit on threads or process ids here, or fail to start.
    write_tree(tmp_path, {"a.py": "def f():\n    pass\n"})
    out, stderr = analyze_with_address_space(tmp_path, 3 << 30, jobs=jobs)
    assert out["error"].startswith("building the worker thread pool: ")
    started = re.fullmatch(r"building the worker thread pool: thread (\d+) of the (\d+) workers could not be "
                           r"started: Resource temporarily unavailable", out["error"])
    refused = re.fullmatch(r"building the worker thread pool: 65535 threads asked for, the system allows at most \d+",
                           out["error"])
    assert started and int(started[2]) == jobs - 1 or jobs == 65535 and refused, out["error"]
    assert stderr == ""
    # The default number of workers fits in the limit.
    out, stderr = analyze_with_address_space(tmp_path, 3 << 30)
    assert out["analyzed"] == 1 and out["jobs"] >= 1


def test_every_worker_count_runs_or_is_refused_under_a_limit_on_address_space(tmp_path):
    # Under 8 GB, pools of 36 to 56 workers passed the check of their threads' stacks and
    # then ended the process: each worker's allocators take address space of their own as it
    # starts. Each count now runs, or is refused, and the counts that run are the smaller.
    write_tree(tmp_path, {"a.py": "def f():\n    g()\n\n\ndef g():\n    pass\n"})
    ran = {}
    for jobs in range(24, 66, 2):
        out, stderr = analyze_with_address_space(tmp_path, 8_000_000_000, jobs=jobs)
        assert stderr == ""
        if "error" in out:
            assert out["error"].startswith("building the worker thread pool: "), out
        else:
            assert out["jobs"] == jobs and out["analyzed"] == 1
        ran[jobs] = "error" not in out
    assert ran[24] and not ran[64]
    assert sorted(ran.values(), reverse=True) == list(ran.values()), ran


@pytest.mark.parametrize("limit", [900 << 20, 8 << 30])
def test_a_parse_that_needs_too_much_memory_is_a_skip(tmp_path, limit):
    # A long expression on one line made the Elixir parse hold 2.6 GB per MB: at 5 MB the
    # allocator failed and the runtime ended the process. The parse now stops at the memory
    # one file may hold (8 GiB of address space), or when the allocator fails first (900
    # MiB); the file is a parse error and the rest of the run goes on.
    write_tree(tmp_path, {"line.ex": "x = " + "+".join(["a"] * 1_500_000) + "\n",
                          "fine.ex": "defmodule M do\n  def f(x), do: x + 1\nend\n"})
    out, stderr = analyze_with_address_space(tmp_path, limit, jobs=1)
    assert out["analyzed"] == 1 and out["errored"] == 1
    assert stderr == ""


def fuzz_line(head, unit, size):
    """One line of `size` bytes: `head` and then `unit` again and again, cut where it ends."""
    return (head + unit * (size // len(unit) + 1))[:size]


@pytest.mark.parametrize("name, line, analysed", [
    # A pipeline left open at the end: accepting it walked the paths of the parse stack
    # without end (1.5 GB at 64 KiB, 24 GB at 1 MiB; the interpreter was killed).
    ("open.sh", fuzz_line('x = "a"', ' | "a"', 64 << 10), True),
    # Accepting a parse already near the memory limit listed 64 paths of a million
    # subtrees each: past 1 GB, before the parse could be stopped.
    ("colons.c", fuzz_line("x = x", "::x", 1 << 20), False),
])
def test_long_lines_the_fuzz_driver_found(tmp_path, name, line, analysed):
    write_tree(tmp_path, {name: line})
    out, stderr = analyze_with_address_space(tmp_path, 8 << 30, jobs=1)
    assert out["peak_bytes"] < 1_000_000_000
    assert (out["analyzed"] == 1) == analysed, out
    assert analysed or set(out["skips"]) == {name}
    assert stderr == ""


GROWTH_CHILD = r"""
import json, resource, sys
resource.setrlimit(resource.RLIMIT_AS, (8 << 30, 8 << 30))
import _qov
out = []
for root in sys.argv[1:]:
    before = resource.getrusage(resource.RUSAGE_SELF)
    graph = _qov.analyze(root, jobs=1)
    after = resource.getrusage(resource.RUSAGE_SELF)
    out.append({"analyzed": graph.metrics.files_analyzed, "errored": graph.metrics.files_errored,
                "cpu": after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime})
print(json.dumps(out))
"""


def growth_of(tmp_path, name, make_line, size):
    """Analyses one file of the line `make_line(n)` at n = size / 4 and size, each alone, in
    a child interpreter under 8 GiB of address space; returns each run's outcome and the
    ratio of their processor times. The ratio, not the time, is what a test judges, and it
    is judged loosely: the load of the machine weighs on both runs, though not always alike.
    Four times the size costs about four times the work when the work grows linearly,
    sixteen times when it grows with the square; a test allows twelve."""
    roots = [write_tree(tmp_path / str(n), {name: make_line(n)}) for n in (size // 4, size)]
    runs = []
    # A second measure, of each size at its least, only when the first looks superlinear: a
    # burst of load during one run can make it so.
    while len(runs) < 2 and (not runs or ratio >= 12):
        proc = subprocess.run([sys.executable, "-c", GROWTH_CHILD, *map(str, roots)], capture_output=True,
                              text=True, timeout=900)
        assert proc.returncode == 0, f"child ended with {proc.returncode}:\n{proc.stderr[-3000:]}"
        assert proc.stderr == ""
        runs.append(json.loads(proc.stdout))
        small = min((r[0] for r in runs), key=lambda r: r["cpu"])
        large = min((r[1] for r in runs), key=lambda r: r["cpu"])
        ratio = large["cpu"] / max(small["cpu"], 1e-3)
    return small, large, ratio


@pytest.mark.parametrize("name, head, unit, tail, analysed, size", [
    # `+` mixed with the right-associative `++`, valid Elixir, the expression ending with the
    # file: thousands of stack versions were halted at its end, and every reduction walked
    # past all of them, work the budget does not see (8.4 s of processor time and 259 MB at
    # 16 KiB; now 1.0 s). Then each version that accepted there made room for another, each
    # reducing the whole chain again, and 64 and 256 KiB ran to the work budget (a parse
    # error). Now they parse whole, in about four times the work for four times the line,
    # and are skipped only because their trees are deeper than the analysis takes.
    ("chain.ex", "x = ", "x+x+x+x+x+x+x++", "x", 16 << 10, 256 << 10),
    # A line of errors in a big grammar: error recovery looked every token up, one by one,
    # in compressed parse states (13.7 s at 256 KiB; now 2 s).
    ("semicolons.cs", "x = x", ";x", "", 256 << 10, 256 << 10),
])
def test_long_lines_that_took_seconds_per_kilobyte(tmp_path, name, head, unit, tail, analysed, size):
    if analysed != size:
        write_tree(tmp_path / "whole", {name: fuzz_line(head, unit, analysed) + tail})
        out, stderr = analyze_with_address_space(tmp_path / "whole", 8 << 30, jobs=1)
        assert out["analyzed"] == 1, out
        assert stderr == ""
    small, large, ratio = growth_of(tmp_path, name, lambda n: fuzz_line(head, unit, n) + tail, size)
    assert small["analyzed"] == large["analyzed"] == (1 if analysed == size else 0), (small, large)
    # Parsed whole at both sizes: none ran into the work budget or the memory limit.
    assert small["errored"] == large["errored"] == 0, (small, large)
    assert ratio < 12, (small, large)


def test_a_line_of_errors_recovered_to_one_state_ends_at_the_work_budget(tmp_path):
    # HCL `x = "a" . "a" . ...`: every error is recovered to the attribute's state, and at
    # each new one the runtime walked all the earlier ones again without reporting it as
    # work (128 KiB took 9 s, 256 KiB 48 s, 10 MB hours). The walk now counts as parse work:
    # the budget, which grows with the file, ends the parse and the file is a skip that says
    # why; so four times the line costs about four times the work.
    write_tree(tmp_path / "one", {"dots.tf": fuzz_line('x = "a"', ' . "a"', 128 << 10)})
    out, stderr = analyze_with_address_space(tmp_path / "one", 8 << 30, jobs=1)
    assert out["analyzed"] == 0, out
    assert out["skips"]["dots.tf"]["detail"].startswith("parse abandoned: over the work budget"), out
    assert stderr == ""
    small, large, ratio = growth_of(tmp_path, "dots.tf", lambda n: fuzz_line('x = "a"', ' . "a"', n), 256 << 10)
    assert small["errored"] == large["errored"] == 1, (small, large)
    assert ratio < 12, (small, large)
