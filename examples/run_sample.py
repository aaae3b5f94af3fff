"""Runs the module on the sample tree and prints what it finds."""
import sys
from pathlib import Path

import _qov


def main(argv: list[str]) -> int:
    sample = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent / "sample"
    print(f"_qov {_qov.__version__}: {len(_qov._grammar_ids)} grammars linked, "
          f"{len(_qov.languages())} languages")
    graph = _qov.analyze([sample])
    languages = sorted({f.language for f in graph.files})
    print(f"{len(graph.files)} files ({', '.join(languages)}), {len(graph.callables)} callables, "
          f"{len(graph.edges)} edges, {graph.jobs} workers")
    print(graph.to_mermaid())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
