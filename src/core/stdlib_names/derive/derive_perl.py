#!/usr/bin/env python3
"""perl.txt from the perl on the PATH: the built-in functions as Pod::Functions groups them,
in its order of groups (string, regexp, math, arrays, lists, hashes, I/O, ... time; quote-
like operators such as q/STRING/ left out), then the exported functions of the core
modules that code calls most (Carp, Scalar::Util, List::Util, File::Spec::Functions,
File::Basename, Cwd, Data::Dumper)."""

import subprocess

from listfile import write_list

PERL = r"""
use Pod::Functions;
for my $kind (@Type_Order) { print "$_\n" for grep { !m{/} } @{$Kinds{$kind}} }
use Carp (); use Scalar::Util (); use List::Util (); use File::Spec::Functions ();
use File::Basename (); use Cwd (); use Data::Dumper ();
no strict 'refs';
for my $m (qw(Carp Scalar::Util List::Util File::Spec::Functions File::Basename Cwd Data::Dumper)) {
  print "$_\n" for @{"${m}::EXPORT"}, @{"${m}::EXPORT_OK"};
}
"""


def main():
    out = subprocess.run(["perl", "-e", PERL], check=True, capture_output=True, text=True).stdout
    write_list("perl", out.split("\n"), required=(
        "bless", "carp", "catfile", "say", "ucfirst", "weaken"))


if __name__ == "__main__":
    main()
