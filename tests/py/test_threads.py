"""The interpreter lock is released for the whole run, and runs on several threads are
independent."""
import threading
import time

import _qov
from trees import python_tree_copies, write_python_tree


def test_other_threads_run_during_analyze(tmp_path):
    roots = python_tree_copies(tmp_path, seconds=0.3)
    started = threading.Event()
    done = threading.Event()
    result = {}

    def run():
        started.set()
        try:
            result["enter"] = time.perf_counter()
            result["graph"] = _qov.analyze(roots, jobs=1)
            result["exit"] = time.perf_counter()
        finally:
            done.set()

    worker = threading.Thread(target=run)
    worker.start()
    started.wait()
    ticks = []
    while not done.is_set():
        ticks.append(time.perf_counter())
        time.sleep(0.001)
    worker.join()
    assert len(result["graph"].files) == 100 * len(roots)
    # With the lock held for the run, this thread could not run between the worker's two
    # readings of the clock, bar a tick or two at either end.
    inside = [t for t in ticks if result["enter"] < t < result["exit"]]
    assert len(inside) >= 10, (f"the main thread ran {len(inside)} times during "
                               f"{(result['exit'] - result['enter']) * 1000:.0f} ms of analysis")


def test_concurrent_renders_of_one_graph_agree(tmp_path):
    root = write_python_tree(tmp_path / "r", packages=2, modules=5)
    graph = _qov.analyze(root)
    texts = []
    threads = [threading.Thread(target=lambda: texts.append(graph.to_json())) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(set(texts)) == 1


def _signature(graph):
    return (
        [(f.id, str(f.path), f.language, f.lines, f.blake3) for f in graph.files],
        [(c.id, c.qualified_name, c.file) for c in graph.callables],
        [(e.src, e.dst, e.site_line, e.via) for e in graph.edges],
        graph.metrics.files_analyzed,
    )


def test_concurrent_analyses_are_independent(tmp_path):
    roots = [write_python_tree(tmp_path / f"tree{i}", packages=i + 1, modules=10 + i, functions=5 + i)
             for i in range(4)]
    expected = [_signature(_qov.analyze(r, jobs=2)) for r in roots]
    results = [None] * (2 * len(roots))
    errors = []

    def run(slot, root):
        try:
            results[slot] = _signature(_qov.analyze(root, jobs=2))
        except Exception as exc:  # pragma: no cover - reported below
            errors.append(exc)

    threads = [threading.Thread(target=run, args=(i, roots[i % len(roots)])) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for i, got in enumerate(results):
        assert got == expected[i % len(roots)]
    assert [len(e[0]) for e in expected] == [10, 22, 36, 52]
