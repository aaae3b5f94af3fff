#!/usr/bin/env bash
# Runs the sampling check of the Bash, Perl, Lua, R, PowerShell and Julia plugins over real
# scripts this machine reaches: its own shell scripts (/usr/bin, /usr/sbin, /etc; a file
# counts when its first line names sh or bash, and is copied under a .sh name) and Perl
# modules (/usr/share/perl, /usr/lib/x86_64-linux-gnu/perl), the Lua, R and Julia files of
# Debian packages (fetched with apt-get download, unpacked with dpkg-deb -x) and the
# PowerShell modules of an npm package (npm pack). Builds the benchmark in Release without
# sanitizers; everything fetched goes into a temporary directory.
# Usage: bench/script_sample_check.sh [LANGUAGE...]   (default: all six)
set -euo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
languages=("$@")
[ ${#languages[@]} -gt 0 ] || languages=(bash perl lua r powershell julia)
cmake -G Ninja -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_BENCH=ON -DQOV_BUILD_MODULE=OFF \
  -DPython_EXECUTABLE="$python" >/dev/null
cmake --build build/bench -j3 --target plugin_sample_check >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Debian packages unpacked into one directory each.
debs() {
  local into=$1
  shift
  mkdir -p "$into"
  (cd "$tmp" && apt-get download "$@" >/dev/null)
  for name in "$@"; do dpkg-deb -x "$tmp/${name}"_*.deb "$into"; done
}

status=0
for language in "${languages[@]}"; do
  dirs=()
  case $language in
    bash)
      mkdir -p "$tmp/bash"
      for f in /usr/bin/* /usr/sbin/*; do
        [ -f "$f" ] && [ ! -L "$f" ] || continue
        head -c 64 "$f" 2>/dev/null | head -n1 | grep -qE '^#! *(/usr)?/bin/(env +)?(ba)?sh( |$)' || continue
        cp "$f" "$tmp/bash/$(basename "$f").sh"
      done
      dirs=("$tmp/bash" /etc) ;;
    perl) dirs=(/usr/share/perl /usr/lib/x86_64-linux-gnu/perl) ;;
    lua) debs "$tmp/lua" lua-penlight lua-json; dirs=("$tmp/lua") ;;
    r) debs "$tmp/r" r-cran-dplyr r-cran-testthat r-cran-ggplot2; dirs=("$tmp/r") ;;
    julia) debs "$tmp/julia" vim-julia; dirs=("$tmp/julia") ;;
    powershell)
      mkdir -p "$tmp/ps"
      (cd "$tmp" && npm pack --silent @autorest/powershell@4.0.758 >/dev/null)
      tar -xzf "$tmp"/autorest-powershell-*.tgz -C "$tmp/ps"
      dirs=("$tmp/ps") ;;
    *) echo "unknown language: $language" >&2; exit 2 ;;
  esac
  build/bench/plugin_sample_check "$language" "${dirs[@]}" || status=1
done
exit $status
