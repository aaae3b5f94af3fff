"""The built-in framework rule table's data file and the generator that compiles it."""
import json
import subprocess
import sys
from pathlib import Path

import pytest

RULES_DIR = Path(__file__).resolve().parents[2] / "src" / "resolve" / "frameworks"
TABLE = RULES_DIR / "builtin_rules.json"
GENERATOR = RULES_DIR / "gen_builtin_rules.py"


def run_generator(*args):
    return subprocess.run([sys.executable, str(GENERATOR), *map(str, args)],
                          capture_output=True, text=True, check=False)


def good_row(**changes):
    row = {"id": "demo", "language": "python", "detect": ["demo"], "detect_paths": [], "extra_calls": [],
           "attributes": ["route"], "registrars": [], "base_types": [], "methods": [], "notice": "",
           "observer_types": [], "kind": "network", "string_targets": False, "node": True,
           "handler_on_enclosing_owner": False}
    row.update(changes)
    return row


def test_committed_table_is_well_formed_and_canonical(tmp_path):
    result = run_generator("--check", TABLE)
    assert result.returncode == 0, result.stderr
    # The committed layout is the one --format writes, so diffs stay one line per changed column.
    copy = tmp_path / "rules.json"
    copy.write_bytes(TABLE.read_bytes())
    assert run_generator("--format", copy).returncode == 0
    assert copy.read_bytes() == TABLE.read_bytes()


def test_generated_source_escapes_texts(tmp_path):
    rows = [good_row(notice='say "hi" to C:\\path'), good_row(id="other", detect=["a\\b"])]
    table = tmp_path / "rules.json"
    table.write_text(json.dumps(rows))
    out = tmp_path / "gen" / "table.cpp"
    result = run_generator(table, out)
    assert result.returncode == 0, result.stderr
    source = out.read_text()
    assert r'"say \"hi\" to C:\\path"' in source
    assert r'"a\\b"' in source
    assert "EntryKind::Network" in source


MALFORMED = [
    ("missing column", [{k: v for k, v in good_row().items() if k != "notice"}], "missing column(s) notice"),
    ("unknown column", [good_row(detects=["x"])], "unknown column(s) detects"),
    ("list is a text", [good_row(detect="demo")], "`detect` must be a list of texts"),
    ("entry not a text", [good_row(methods=["run", 3])], "`methods` entry 3 is not a text"),
    ("empty entry", [good_row(registrars=[""])], "`registrars` entry '' is empty"),
    ("padded entry", [good_row(attributes=[" route"])], "has white space at an end"),
    ("repeated entry", [good_row(base_types=["View", "View"])], "`base_types` entry 'View' is listed twice"),
    ("control character", [good_row(notice="two\nlines")], "`notice` holds a control character"),
    ("unknown kind", [good_row(kind="web")], "`kind` must be one of"),
    ("flag as number", [good_row(node=1)], "`node` must be true or false"),
    ("bad id", [good_row(id="Demo App")], "`id` must be a text"),
    ("repeated pair", [good_row(), good_row()], "(id, language) already used by row 0"),
    ("row not an object", [["demo"]], "row 0: expected an object"),
    ("top level not a list", {"rows": []}, "the top level must be a list of rows"),
]


@pytest.mark.parametrize("rows,message", [(r, m) for _, r, m in MALFORMED], ids=[n for n, _, _ in MALFORMED])
def test_malformed_rows_fail_loudly(tmp_path, rows, message):
    table = tmp_path / "rules.json"
    table.write_text(json.dumps(rows))
    out = tmp_path / "table.cpp"
    result = run_generator(table, out)
    assert result.returncode == 1
    assert message in result.stderr
    assert not out.exists()  # no half-made source reaches the compiler


@pytest.mark.parametrize("text,message", [
    ('[{"id": "a", "id": "b"}]', "key 'id' appears twice"),
    ("[{]", "not valid JSON"),
])
def test_unreadable_json_fails_loudly(tmp_path, text, message):
    table = tmp_path / "rules.json"
    table.write_text(text)
    result = run_generator("--check", table)
    assert result.returncode == 1
    assert message in result.stderr


def test_every_fault_is_reported_with_its_row(tmp_path):
    table = tmp_path / "rules.json"
    table.write_text(json.dumps([good_row(), good_row(id="b", kind="web", node="yes")]))
    lines = run_generator("--check", table).stderr.splitlines()
    assert len(lines) == 2
    assert all("row 1 (b, python)" in line for line in lines)
