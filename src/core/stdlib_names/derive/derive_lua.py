#!/usr/bin/env python3
"""lua.txt from the Lua 5.4 interpreter: the global functions and library tables of _G,
then the members of the library tables, most used tables first."""

import subprocess

from listfile import write_list

LUA = r"""
local function sorted_keys(t)
  local keys = {}
  for k in pairs(t) do if type(k) == "string" then keys[#keys + 1] = k end end
  table.sort(keys)
  return keys
end
for _, k in ipairs(sorted_keys(_G)) do print(k) end
for _, lib in ipairs({"string", "table", "math", "io", "os", "coroutine", "utf8", "debug", "package"}) do
  for _, k in ipairs(sorted_keys(_G[lib])) do print(k) end
end
"""


def main():
    out = subprocess.run(["lua5.4", "-e", LUA], check=True, capture_output=True, text=True).stdout
    write_list("lua", out.split("\n"), required=(
        "print", "pairs", "ipairs", "require", "string", "table", "xpcall"))


if __name__ == "__main__":
    main()
