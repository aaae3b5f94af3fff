#!/usr/bin/env python3
"""Turns builtin_rules.json, the built-in framework rule table, into a C++ source file.

The table is data: one JSON object per row, every one of the 15 columns written out, in the
table's fixed order. This script checks every row and fails loudly (exit status 1, one line per
fault on stderr) when a row is malformed, so a broken table never reaches the compiler. The C++
it writes holds the rows as constant-initialized static data; nothing is parsed at run time.

    gen_builtin_rules.py RULES_JSON OUTPUT_CPP   check the table and write the C++ source
    gen_builtin_rules.py --check RULES_JSON      check the table only
    gen_builtin_rules.py --format RULES_JSON     rewrite the table in its canonical layout

Standard library only: the build runs it with whatever Python 3 CMake found.
"""

import json
import os
import re
import sys
import tempfile

LIST_COLUMNS = ("detect", "detect_paths", "extra_calls", "attributes", "registrars",
                "base_types", "methods", "observer_types")
FLAG_COLUMNS = ("string_targets", "node", "handler_on_enclosing_owner")
# Column order of a row; the C++ aggregate initializer follows it too.
COLUMNS = ("id", "language", "detect", "detect_paths", "extra_calls", "attributes",
           "registrars", "base_types", "methods", "notice", "observer_types", "kind",
           "string_targets", "node", "handler_on_enclosing_owner")
# The EntryKind enumerators, by the texts rows use for them.
KINDS = {"network": "Network", "queue": "Queue", "schedule": "Schedule", "cli": "Cli",
         "ffi": "Ffi", "lifecycle": "Lifecycle", "test": "Test", "public": "Public"}
NAME = re.compile(r"[a-z0-9][a-z0-9-]*\Z")


class TableError(Exception):
    """The table is malformed; the message lists every fault found."""


def _reject_duplicate_keys(pairs):
    obj = {}
    for key, value in pairs:
        if key in obj:
            raise TableError(f"key {key!r} appears twice in one object")
        obj[key] = value
    return obj


def _text_problem(text):
    """Why a text cannot stand in the table, or None."""
    if not text:
        return "is empty"
    if text != text.strip():
        return "has white space at an end"
    if any(ord(c) < 0x20 or ord(c) == 0x7F for c in text):
        return "holds a control character"
    return None


def _row_faults(index, row):
    where = f"row {index}"
    if not isinstance(row, dict):
        return [f"{where}: expected an object, found {type(row).__name__}"]
    if isinstance(row.get("id"), str) and isinstance(row.get("language"), str):
        where = f"row {index} ({row['id']}, {row['language']})"
    faults = []
    missing = [c for c in COLUMNS if c not in row]
    unknown = sorted(k for k in row if k not in COLUMNS)
    if missing:
        faults.append(f"{where}: missing column(s) {', '.join(missing)}")
    if unknown:
        faults.append(f"{where}: unknown column(s) {', '.join(unknown)}")
    for column in ("id", "language"):
        value = row.get(column)
        if column in row and not (isinstance(value, str) and NAME.match(value)):
            faults.append(f"{where}: `{column}` must be a text of a-z, 0-9 and '-', found {value!r}")
    for column in LIST_COLUMNS:
        if column not in row:
            continue
        value = row[column]
        if not isinstance(value, list):
            faults.append(f"{where}: `{column}` must be a list of texts, found {type(value).__name__}")
            continue
        seen = set()
        for item in value:
            problem = "is not a text" if not isinstance(item, str) else _text_problem(item)
            if problem is None and item in seen:
                problem = "is listed twice"
            if problem:
                faults.append(f"{where}: `{column}` entry {item!r} {problem}")
            elif isinstance(item, str):
                seen.add(item)
    if "notice" in row:
        notice = row["notice"]
        if not isinstance(notice, str):
            faults.append(f"{where}: `notice` must be a text, found {type(notice).__name__}")
        elif notice and _text_problem(notice):
            faults.append(f"{where}: `notice` {_text_problem(notice)}")
    if "kind" in row and row["kind"] not in KINDS:
        faults.append(f"{where}: `kind` must be one of {', '.join(KINDS)}, found {row['kind']!r}")
    for column in FLAG_COLUMNS:
        if column in row and type(row[column]) is not bool:
            faults.append(f"{where}: `{column}` must be true or false, found {row[column]!r}")
    return faults


def load_table(path):
    """Reads and checks the table; returns its rows or raises TableError."""
    try:
        with open(path, encoding="utf-8") as f:
            rows = json.load(f, object_pairs_hook=_reject_duplicate_keys)
    except OSError as e:
        raise TableError(f"cannot read: {e.strerror}") from None
    except (ValueError, UnicodeDecodeError) as e:
        raise TableError(f"not valid JSON: {e}") from None
    if not isinstance(rows, list):
        raise TableError("the top level must be a list of rows")
    faults = []
    first_row = {}
    for index, row in enumerate(rows):
        row_faults = _row_faults(index, row)
        faults.extend(row_faults)
        if row_faults:
            continue
        pair = (row["id"], row["language"])
        if pair in first_row:
            faults.append(f"row {index} {pair}: (id, language) already used by row {first_row[pair]}")
        else:
            first_row[pair] = index
    if faults:
        raise TableError("\n".join(faults))
    return rows


def canonical_json(rows):
    """The table's one layout: a row per object, a column per line, lists on one line."""
    out = ["["]
    for index, row in enumerate(rows):
        out.append("  {")
        lines = [f"    {json.dumps(c)}: {json.dumps(row[c], ensure_ascii=False)}" for c in COLUMNS]
        out.append(",\n".join(lines))
        out.append("  }," if index + 1 < len(rows) else "  }")
    out.append("]")
    return "\n".join(out) + "\n"


def cpp_literal(text):
    """A C++ string literal for text; bytes outside printable ASCII become octal escapes."""
    parts = ['"']
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\':
            parts.append("\\" + ch)
        elif 0x20 <= byte < 0x7F:
            parts.append(ch)
        else:
            parts.append(f"\\{byte:03o}")
    parts.append('"')
    return "".join(parts)


def render_cpp(rows, source_name):
    out = [
        f"// Generated by gen_builtin_rules.py from {source_name}. Do not edit: change the JSON.",
        '#include "resolve/frameworks/builtin_rules.hpp"',
        "",
        "#include <string_view>",
        "",
        "namespace qov {",
        "namespace {",
        "",
    ]
    # One array per distinct non-empty list; rows share arrays with equal contents.
    arrays = {}
    for row in rows:
        for column in LIST_COLUMNS:
            items = tuple(row[column])
            if items and items not in arrays:
                name = f"kList{len(arrays)}"
                arrays[items] = name
                body = ", ".join(cpp_literal(i) for i in items)
                out.append(f"constexpr std::string_view {name}[] = {{{body}}};")
    out.append("")
    out.append("constexpr BuiltinFrameworkRule kRules[] = {")
    for row in rows:
        fields = []
        for column in COLUMNS:
            value = row[column]
            if column in LIST_COLUMNS:
                fields.append(arrays[tuple(value)] if value else "{}")
            elif column == "kind":
                fields.append(f"EntryKind::{KINDS[value]}")
            elif column in FLAG_COLUMNS:
                fields.append("true" if value else "false")
            else:
                fields.append(cpp_literal(value))
        out.append("    {" + ", ".join(fields) + "},")
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("std::span<const BuiltinFrameworkRule> builtin_rule_table() { return kRules; }")
    out.append("")
    out.append("}  // namespace qov")
    return "\n".join(out) + "\n"


def write_atomically(path, text):
    """Replaces path with text, so a failed run never leaves half a file behind."""
    directory = os.path.dirname(os.path.abspath(path))
    os.makedirs(directory, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=directory, prefix=".tmp-", suffix=os.path.basename(path))
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main(argv):
    usage = ("usage: gen_builtin_rules.py RULES_JSON OUTPUT_CPP\n"
             "       gen_builtin_rules.py --check RULES_JSON\n"
             "       gen_builtin_rules.py --format RULES_JSON")
    if len(argv) != 2 or (argv[0].startswith("--") and argv[0] not in ("--check", "--format")):
        print(usage, file=sys.stderr)
        return 2
    source = argv[1] if argv[0] in ("--check", "--format") else argv[0]
    try:
        rows = load_table(source)
    except TableError as e:
        for line in str(e).splitlines():
            print(f"{source}: {line}", file=sys.stderr)
        return 1
    if argv[0] == "--check":
        return 0
    if argv[0] == "--format":
        write_atomically(source, canonical_json(rows))
        return 0
    write_atomically(argv[1], render_cpp(rows, os.path.basename(source)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
