#!/usr/bin/env python3
"""fortran.txt: the intrinsic procedures of the language and of its intrinsic modules as
fortran_intrinsics.txt lists them (written by hand from the Fortran 2018 standard, grouped
from the most to the least used), each checked against the gfortran on the PATH: a name is
kept only when gfortran accepts it in an INTRINSIC statement (or, for a module procedure, in
a USE ... ONLY of iso_c_binding or iso_fortran_env)."""

import os
import subprocess
import tempfile

from listfile import hand_names, write_list

MODULE_PROCEDURES = {
    "iso_c_binding": {"c_f_pointer", "c_f_procpointer", "c_loc", "c_funloc", "c_associated",
                      "c_sizeof"},
    "iso_fortran_env": {"compiler_options", "compiler_version"},
}


def accepted(name, workdir):
    module = next((m for m, names in MODULE_PROCEDURES.items() if name in names), None)
    use = f"use {module}, only: {name}\n" if module else ""
    declare = "" if module else f"intrinsic :: {name}\n"
    source = os.path.join(workdir, "check.f90")
    with open(source, "w", encoding="ascii") as f:
        f.write(f"program check\n{use}implicit none\n{declare}end program check\n")
    return subprocess.run(["gfortran", "-fsyntax-only", "-fcoarray=single", source],
                          capture_output=True, cwd=workdir).returncode == 0


def main():
    with tempfile.TemporaryDirectory() as workdir:
        names = [n for n in hand_names("fortran_intrinsics.txt") if accepted(n, workdir)]
    write_list("fortran", names, required=(
        "achar", "c_f_pointer", "command_argument_count", "random_number", "trailz"))


if __name__ == "__main__":
    main()
