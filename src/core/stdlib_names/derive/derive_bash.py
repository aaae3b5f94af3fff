#!/usr/bin/env python3
"""bash.txt from the bash on the PATH and the installed GNU core utilities: the shell's
builtins (`compgen -b`, `.`, `:` and `[` among them), then the commands that scripts run
most, beyond the core utilities written here (grep, sed, awk, ..., jq, yq), then every
command the coreutils package installs (`dpkg -L coreutils`)."""

import os
import subprocess

from listfile import write_list

# Commands scripts call most that live outside the shell and the core utilities.
COMMON_COMMANDS = """
grep egrep fgrep sed awk gawk find xargs tar gzip gunzip zip unzip curl wget git ssh scp
rsync make jq yq python3 perl docker kubectl sudo ps kill pkill pgrep less more diff patch
which file mktemp tput getopt hostname ip ping netstat crontab systemctl journalctl
apt-get openssl gpg bc envsubst
""".split()


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def main():
    builtins = run("bash", "-c", "compgen -b").split()
    coreutils = sorted({os.path.basename(p) for p in run("dpkg", "-L", "coreutils").split()
                        if p.startswith(("/usr/bin/", "/bin/")) and os.path.basename(p)})
    write_list("bash", builtins + COMMON_COMMANDS + coreutils, required=(
        ".", ":", "[", "echo", "cd", "test", "grep", "sed", "awk", "basename", "yq"))


if __name__ == "__main__":
    main()
