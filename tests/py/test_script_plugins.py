"""Bash, PowerShell, Perl, Lua, R and Julia scripts through `analyze`: each tree has a main
function that calls a helper in its own file and a function of a second file that it reads
through the language's own import form."""
import pytest

import _qov
from trees import write_tree

TREES = {
    "bash": {
        "scripts/main.sh": "source ./lib.sh\n\nmain() {\n  helper\n  greet world\n}\n\nhelper() { :; }\n\nmain\n",
        "scripts/lib.sh": "greet() {\n  echo \"hello $1\"\n}\n",
    },
    "powershell": {
        "main.ps1": ". ./lib.ps1\n\nfunction Main {\n  Helper\n  Greet -Name world\n}\n\nfunction Helper {\n}\n",
        "lib.ps1": "function Greet {\n  param($Name)\n  Write-Host $Name\n}\n",
    },
    "perl": {
        "main.pl": "use Greeter;\n\nsub main {\n  helper();\n  greet('world');\n}\n\nsub helper { 1 }\n",
        "Greeter.pm": "package Greeter;\n\nsub greet {\n  print 'hello';\n}\n\n1;\n",
    },
    "lua": {
        "main.lua": "local util = require(\"util\")\n\nfunction main()\n  helper()\n  greet(\"world\")\nend\n\n"
                    "local function helper() end\n",
        "util.lua": "function greet(name)\n  print(name)\nend\n",
    },
    "r": {
        "main.R": "source(\"util.R\")\n\nmain <- function() {\n  helper()\n  greet(\"world\")\n}\n\n"
                  "helper <- function() 1\n",
        "util.R": "greet <- function(name) {\n  message(name)\n}\n",
    },
    "julia": {
        "main.jl": "include(\"util.jl\")\nimport Util\n\nfunction main()\n  helper()\n  greet(\"world\")\nend\n\n"
                   "helper() = 1\n",
        "util.jl": "module Util\nfunction greet(name)\n  println(name)\nend\nend\n",
    },
}

# The qualified names of main, helper and greet, and the start line of each.
EXPECTED = {
    "bash": {"main": 3, "helper": 8, "greet": 1},
    "powershell": {"Main": 3, "Helper": 8, "Greet": 1},
    "perl": {"main": 3, "helper": 8, "Greeter::greet": 3},
    "lua": {"main": 3, "helper": 8, "greet": 1},
    "r": {"main": 3, "helper": 8, "greet": 1},
    "julia": {"main": 4, "helper": 9, "Util.greet": 2},
}


@pytest.mark.parametrize("language", sorted(TREES))
def test_in_file_and_cross_file_calls(tmp_path, language):
    graph = _qov.analyze(write_tree(tmp_path, TREES[language]))
    found = {c.qualified_name: c for c in graph.callables if not c.synthetic}
    assert {name: c.start_line for name, c in found.items()} == EXPECTED[language]
    assert {c.language for c in found.values()} == {language}
    main, helper, greet = (found[name].id for name in EXPECTED[language])
    edges = {(e.src, e.dst) for e in graph.edges}
    assert (main, helper) in edges
    assert (main, greet) in edges
    assert found[next(iter(EXPECTED[language]))].file != found[list(EXPECTED[language])[2]].file


def test_julia_using_brings_the_module_in(tmp_path):
    files = dict(TREES["julia"])
    files["main.jl"] = files["main.jl"].replace("import Util", "using Util")
    graph = _qov.analyze(write_tree(tmp_path, files))
    found = {c.qualified_name: c.id for c in graph.callables}
    assert (found["main"], found["Util.greet"]) in {(e.src, e.dst) for e in graph.edges}


def test_perl_subs_with_one_sigil_prototypes(tmp_path):
    # Cut down from the standard library's option parser: `($)` reads to the grammar as the
    # variable `$)`, which lost the sub and every sub after it.
    graph = _qov.analyze(write_tree(tmp_path, {"lib/Getopt/Long.pm": (
        "package Getopt::Long;\n"            # 1
        "sub GetOptions(@);\n"               # 2
        "sub OptCtl ($) {\n"                 # 3
        "    my ($v) = @_;\n"                # 4
        "    return $v;\n"                   # 5
        "}\n"                                # 6
        "sub Configure (%) { OptCtl(1) }\n"  # 7
        "sub Wrap(&) { }\n"                  # 8
        "sub GetOptions(@) { Configure(2) }\n"  # 9
        "sub plain { my $gid = $); $gid }\n"  # 10
    )}))
    assert [f.parse_status for f in graph.files] == ["ok"]
    found = sorted((c.qualified_name, c.start_line, c.end_line) for c in graph.callables if c.language == "perl")
    assert found == [("Getopt::Long::Configure", 7, 7), ("Getopt::Long::GetOptions", 2, 2),
                     ("Getopt::Long::GetOptions", 9, 9), ("Getopt::Long::OptCtl", 3, 6),
                     ("Getopt::Long::Wrap", 8, 8), ("Getopt::Long::plain", 10, 10)]
    names = {c.id: c.qualified_name for c in graph.callables}
    edges = {(names[e.src], names[e.dst]) for e in graph.edges}
    assert ("Getopt::Long::Configure", "Getopt::Long::OptCtl") in edges
