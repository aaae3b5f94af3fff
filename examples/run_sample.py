"""Runs the module on the sample tree and prints what it finds."""
import sys

import _qov


def main(argv: list[str]) -> int:
    sample = argv[1] if len(argv) > 1 else "examples/sample"
    print(f"_qov {_qov.__version__}: {len(_qov._grammar_ids)} grammars linked")
    analyze = getattr(_qov, "analyze", None)
    if analyze is None:
        print(f"(analysis of {sample} arrives with the analysis driver)")
        return 0
    graph = analyze([sample])
    print(graph.to_mermaid())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
