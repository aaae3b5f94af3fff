"""Every number the module writes reads the same whatever locale the host process has set.

A program that embeds the module may switch the C library to a locale whose decimal
separator is a comma (Python's `locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")`). The run
summary, the notices, the reprs, the JSON, DOT, GraphML and Mermaid texts and the messages
must not follow it. The runs happen in a child interpreter, so this process's locale is left
alone; the locale comes from the system or, failing that, is compiled into a temporary
directory with `localedef`.
"""
import json
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

from trees import SAMPLE_FILES, write_tree

COMMA_LOCALES = ["de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"]
PROBE = ("import locale, sys\n"
         "locale.setlocale(locale.LC_ALL, sys.argv[1])\n"
         "assert locale.localeconv()['decimal_point'] == ','\n")


def _usable(name, env):
    return subprocess.run([sys.executable, "-c", PROBE, name], env=env, capture_output=True).returncode == 0


@pytest.fixture(scope="module")
def comma_locale(tmp_path_factory):
    """(locale name, environment) of a locale whose decimal separator is a comma."""
    env = dict(os.environ)
    for name in COMMA_LOCALES:
        if _usable(name, env):
            return name, env
    localedef = shutil.which("localedef")
    if localedef is None:
        pytest.skip("no comma-decimal locale installed and no localedef to build one")
    where = tmp_path_factory.mktemp("locales")
    built = subprocess.run([localedef, "-i", "de_DE", "-f", "UTF-8", str(where / "de_DE.UTF-8")],
                           capture_output=True)
    env["LOCPATH"] = str(where)
    if not (where / "de_DE.UTF-8").is_dir() or not _usable("de_DE.UTF-8", env):
        pytest.skip(f"localedef could not build de_DE.UTF-8: {built.stderr.decode(errors='replace')}")
    return "de_DE.UTF-8", env


# Runs in the child: one analysis under the comma locale, then every rendering of the same
# graph under the comma locale and under "C", printed as one JSON object.
CHILD = textwrap.dedent("""
    import json, locale, sys
    import _qov

    name, tree, config = sys.argv[1:4]
    locale.setlocale(locale.LC_ALL, name)
    assert locale.localeconv()["decimal_point"] == ","
    graph = _qov.analyze(tree, rollup_by="file")
    dead = _qov.analyze(tree, dead_code=True)
    try:
        _qov.analyze(tree, dead_code=True, roots=config)
        config_error = None
    except _qov.QovError as error:
        config_error = str(error)

    def renderings():
        return {"json": graph.to_json(), "dot": graph.to_dot(locations=True),
                "graphml": graph.to_graphml(locations=True), "mermaid": graph.to_mermaid(locations=True),
                "metrics": repr(graph.metrics), "graph": repr(graph)}

    comma = renderings()
    locale.setlocale(locale.LC_ALL, "C")
    plain = renderings()
    print(json.dumps({"notices": graph.notices + dead.notices, "comma": comma, "plain": plain,
                      "config_error": config_error}))
""")


@pytest.fixture(scope="module")
def child_run(comma_locale, tmp_path_factory):
    name, env = comma_locale
    base = tmp_path_factory.mktemp("locale-run")
    tree = write_tree(base / "tree", SAMPLE_FILES)
    config = base / "bad-roots.toml"  # not found by the search, only through `roots`
    config.write_text("roots = 1.5\n")
    done = subprocess.run([sys.executable, "-c", CHILD, name, str(tree), str(config)], env=env,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def test_summary_and_notices_use_a_point(child_run):
    notices = child_run["notices"]
    summaries = [n for n in notices if n.startswith("qov: 4 files, 4 analyzed")]
    assert len(summaries) == 2
    for summary in summaries:
        ms = summary[summary.rindex("(") + 1:]
        assert ms.endswith(" ms)") and "," not in ms, summary
        whole, point, tenth = ms[:-len(" ms)")].partition(".")
        assert point == "." and whole.isdigit() and len(tenth) == 1 and tenth.isdigit(), summary
    assert not [n for n in notices if any(c.isdigit() and d == "," and e.isdigit()
                                          for c, d, e in zip(n, n[1:], n[2:]))]


def test_reprs_and_renderings_do_not_follow_the_locale(child_run):
    comma, plain = child_run["comma"], child_run["plain"]
    assert comma == plain
    metrics = comma["metrics"]
    wall = metrics[metrics.index("wall_ms=") + len("wall_ms="):-1]
    assert float(wall) == round(float(wall), 1) and "." in wall
    document = json.loads(comma["json"])
    assert isinstance(document["metrics"]["wall_ms"], float)


def test_messages_do_not_follow_the_locale(child_run):
    assert child_run["config_error"].endswith("invalid type: floating point `1.5`, expected a sequence")
