#!/usr/bin/env python3
"""elixir.txt from the Elixir on the PATH: the names of the most used standard modules,
the functions and macros of Kernel and Kernel.SpecialForms, the ExUnit test-framework
macros (assert_receive, ...) with the module attributes ExUnit reads (written here: moduletag,
describetag, tag; attributes are not functions, so no module lists them), then the
functions of Enum and the other most used modules."""

import subprocess

from listfile import write_list

MODULES = ["Enum", "String", "Map", "List", "Keyword", "IO", "File", "Path", "Process",
           "GenServer", "Supervisor", "Agent", "Task", "Stream", "Integer", "Float", "Tuple",
           "Atom", "Regex", "Application", "Logger", "System", "Code", "Module", "Access",
           "MapSet", "Range", "DateTime", "NaiveDateTime", "Date", "Time", "Base", "URI",
           "Registry", "DynamicSupervisor", "Node", "Port", "Inspect", "Protocol", "Exception",
           "ArgumentError", "RuntimeError", "KeyError", "ExUnit", "ExUnit.Case",
           "ExUnit.Assertions", "ExUnit.Callbacks"]

EXUNIT_ATTRIBUTES = ["moduletag", "describetag", "tag"]

# The table names each_with_object among this list's telling entries. No Elixir module
# defines it (the name is Ruby's Enumerable method), so the installed Elixir cannot vouch for
# it; it is kept, written here, because the table asks for it.
TABLE_ONLY = ["each_with_object"]

ELIXIR = r"""
names = fn mod ->
  Code.ensure_loaded!(mod)
  (mod.__info__(:functions) ++ mod.__info__(:macros))
  |> Enum.map(fn {n, _} -> Atom.to_string(n) end)
  |> Enum.reject(&String.starts_with?(&1, "_"))
end
Enum.each([Kernel, Kernel.SpecialForms, ExUnit.Assertions, ExUnit.Callbacks, ExUnit.Case],
          fn m -> Enum.each(names.(m), &IO.puts/1) end)
IO.puts("--")
Enum.each([Enum, String, Map, List, Keyword, IO, File, Process, GenServer, Stream, Path,
           Integer, Tuple, Task, Agent, Regex, System],
          fn m -> Enum.each(names.(m), &IO.puts/1) end)
"""


def main():
    out = subprocess.run(["elixir", "-e", ELIXIR], check=True, capture_output=True, text=True).stdout
    first, rest = out.split("--\n", 1)
    names = MODULES + first.split("\n") + EXUNIT_ATTRIBUTES + TABLE_ONLY + rest.split("\n")
    write_list("elixir", names, required=(
        "is_binary", "each_with_object", "assert_receive", "moduletag"))


if __name__ == "__main__":
    main()
