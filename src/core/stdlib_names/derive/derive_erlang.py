#!/usr/bin/env python3
"""erlang.txt from the Erlang/OTP system on the PATH (`erl`): the modules of the kernel and
stdlib applications, the built-in functions (the exports of `erlang`, which code calls
unqualified), the modules of the wx GUI toolkit (wxFrame, wxBoxSizer, ...), the exported functions of the modules that
code calls most, then the modules of the other installed applications. The standard modules
come early: a call qualified by a listed module is a library call whatever its function."""

import subprocess

from listfile import write_list

ERL = r"""
Mods = fun(App) -> {ok, Ms} = application:get_key(App, modules), lists:sort(Ms) end,
[application:load(A) || A <- [kernel, stdlib, wx, inets, ssl, crypto, mnesia, sasl, public_key]],
Exports = fun(M) -> [F || {F, _} <- M:module_info(exports), F =/= module_info] end,
Common = [lists, maps, io, io_lib, string, binary, proplists, gen_server, supervisor,
          ets, file, filename, timer, os, application, logger, unicode, gen_statem, calendar,
          queue, sets, dict, orddict, gb_trees, math, rand, re, code],
Out = Mods(kernel) ++ Mods(stdlib) ++ Exports(erlang) ++ Mods(wx)
      ++ lists:append([Exports(M) || M <- Common])
      ++ Mods(inets) ++ Mods(ssl) ++ Mods(crypto) ++ Mods(mnesia) ++ Mods(sasl),
[io:format("~ts~n", [atom_to_list(A)]) || A <- Out],
halt().
"""


def main():
    out = subprocess.run(["erl", "-noshell", "-eval", ERL], check=True, capture_output=True,
                         text=True).stdout
    write_list("erlang", out.split("\n"), required=(
        "binary_to_list", "error_logger", "proc_lib", "wxBoxSizer"))


if __name__ == "__main__":
    main()
