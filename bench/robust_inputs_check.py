"""Inputs that used to lose files or runs, measured on one line.

    python bench/robust_inputs_check.py [WORKDIR [STEP ...]]

Generates its inputs under WORKDIR (default: a temporary directory) and prints:
- fsharp_500, scala_1000: callables found in an F# file of 500 one-line `let`s and a Scala
  object of 1,000 one-line `def`s (files the parse budget used to give up);
- edited_failed: runs that failed out of 15 over a 400-file tree whose files are removed,
  re-created, turned into directories or FIFOs while it is analysed;
- twice: files analysed when the same tree is given twice / once;
- interrupt_s: seconds from SIGINT to KeyboardInterrupt in a run of about 10 s;
- interrupt_stages_max_s: the longest of those seconds when SIGINT comes at a fifth, two,
  three and four fifths of a run on two workers over 16 files of 1,500 classes whose methods
  each call `super()`'s (resolving those calls across the files is most of the run), with
  each figure in brackets.
"""
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import _qov

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "py"))
from trees import keep_editing, python_tree_copies, write_python_tree, write_tree  # noqa: E402


def declarations(work: Path) -> str:
    fs = write_tree(work / "fs", {"Many.fs": "module Many\n\n" + "".join(f"let f{i} x = x + {i}\n" for i in range(500))})
    scala = write_tree(work / "scala", {"Many.scala": "object Many {\n" + "".join(
        f"  def f{i}(x: Int): Int = x + {i}\n" for i in range(1000)) + "}\n"})
    return f"fsharp_500={len(_qov.analyze(fs).callables)} scala_1000={len(_qov.analyze(scala).callables)}"


def edited(work: Path) -> str:
    root = write_python_tree(work / "edited", packages=4, modules=100, functions=5)
    victims = sorted(root.rglob("*.py"))[::2]
    stop = threading.Event()

    editor = threading.Thread(target=keep_editing, args=(victims, stop))
    editor.start()
    failed = 0
    for _ in range(15):
        try:
            _qov.analyze(root, jobs=2)
        except _qov.QovError:
            failed += 1
    stop.set()
    editor.join()
    return f"edited_failed={failed}/15"


def twice(work: Path) -> str:
    root = write_python_tree(work / "twice", packages=2, modules=50)
    return f"twice={len(_qov.analyze([root, root]).files)}/{len(_qov.analyze(root).files)}"


CHILD = ("import sys, _qov\nprint('start', flush=True)\ntry:\n    _qov.analyze(sys.argv[1:], jobs=1)\n"
         "    print('finished')\nexcept KeyboardInterrupt:\n    print('interrupted')\n")


def interrupt(work: Path) -> str:
    roots = python_tree_copies(work / "long", seconds=10)
    proc = subprocess.Popen([sys.executable, "-c", CHILD, *map(str, roots)], stdout=subprocess.PIPE, text=True)
    proc.stdout.readline()
    time.sleep(1.0)
    sent = time.perf_counter()
    proc.send_signal(signal.SIGINT)
    out, _ = proc.communicate()
    return f"interrupt_s={time.perf_counter() - sent:.3f} ({out.strip()})"


def interrupt_stages(work: Path) -> str:
    chain = "class C0:\n    def m(self):\n        pass\n" + "".join(
        f"class C{i}(C{i - 1}):\n    def m(self):\n        super().m()\n" for i in range(1, 1500))
    roots = [write_tree(work / "stages", {f"m{f}.py": chain for f in range(16)})]
    child = CHILD.replace("jobs=1", "jobs=2")
    start = time.perf_counter()
    subprocess.run([sys.executable, "-c", child, *map(str, roots)], capture_output=True, check=True)
    whole = time.perf_counter() - start
    waits = []
    for fifth in range(1, 5):
        proc = subprocess.Popen([sys.executable, "-c", child, *map(str, roots)], stdout=subprocess.PIPE, text=True)
        proc.stdout.readline()
        time.sleep(whole * fifth / 5)
        sent = time.perf_counter()
        proc.send_signal(signal.SIGINT)
        proc.communicate()
        waits.append(time.perf_counter() - sent)
    return f"interrupt_stages_max_s={max(waits):.3f} ({' '.join(f'{w:.3f}' for w in waits)} of a {whole:.1f} s run)"


def main() -> None:
    work = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(tempfile.mkdtemp(prefix="qov-robust-"))
    steps = (declarations, edited, twice, interrupt, interrupt_stages)
    chosen = [s for s in steps if len(sys.argv) < 3 or s.__name__ in sys.argv[2:]]
    print(" ".join(step(work) for step in chosen))


if __name__ == "__main__":
    main()
