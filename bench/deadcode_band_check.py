"""Dead-code bands and call edges on real trees, one line per tree, for before-and-after
figures of changes to resolution and to the dead-code judgement.

    python bench/deadcode_band_check.py tree...

For each tree (analysed with `dead_code=True, dead_code_confidence="low"`) it prints:
- callables, edges and the edges per confidence band;
- the findings per band (high/medium/low);
- `inverted`: findings that are more certainly dead than every caller they have, where
  every caller is itself a finding (a callable reached only from findings is never more
  certainly dead than the most certain of them);
- `objc_callbacks`: Objective-C findings whose selector's first keyword is a name the
  Objective-C framework rules or lifecycle roots list (a runtime callback reported dead).
Run it under two builds of the module (PYTHONPATH to each) and compare the lines.
"""
import json
import sys
import time
from collections import Counter
from pathlib import Path

import _qov

RULES = Path(__file__).resolve().parent.parent / "src" / "resolve" / "frameworks" / "builtin_rules.json"
OBJC_LIFECYCLE = {"viewDidLoad", "applicationDidFinishLaunching"}
RANK = {"high": 0, "medium": 1, "low": 2}


def objc_callback_names():
    names = set(OBJC_LIFECYCLE)
    for rule in json.loads(RULES.read_text()):
        if rule["language"] == "objc":
            names.update(m.lower() for m in rule["methods"])
    return {n.lower() for n in names}


def figures(tree, callbacks):
    started = time.perf_counter()
    graph = _qov.analyze(tree, dead_code=True, dead_code_confidence="low")
    seconds = time.perf_counter() - started
    band = {c.id: c.unreferenced for c in graph.callables}
    callers = {}
    for e in graph.edges:
        if e.src != e.dst:
            callers.setdefault(e.dst, set()).add(e.src)
    inverted = 0
    for cid, b in band.items():
        srcs = callers.get(cid)
        if b is None or not srcs or any(band.get(s) is None for s in srcs):
            continue
        if RANK[b] < min(RANK[band[s]] for s in srcs):
            inverted += 1
    objc = sum(1 for c in graph.callables
               if c.unreferenced and c.language == "objc" and ":" in c.simple_name
               and c.simple_name.split(":", 1)[0].lower() in callbacks)
    findings = Counter(b for b in band.values() if b)
    confidences = Counter(e.confidence for e in graph.edges)
    return (f"{Path(tree).name}: callables={len(graph.callables)} edges={len(graph.edges)} "
            f"edges_high={confidences['high']} edges_medium={confidences['medium']} edges_low={confidences['low']} "
            f"findings_high={findings['high']} findings_medium={findings['medium']} findings_low={findings['low']} "
            f"inverted={inverted} objc_callbacks={objc} seconds={seconds:.1f}")


def main(trees):
    callbacks = objc_callback_names()
    for tree in trees:
        print(figures(tree, callbacks), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
