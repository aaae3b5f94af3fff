#!/usr/bin/env bash
# The share of real files that parse with errors, per language, over real sources gathered
# from the registries (as the sample checks gather them) and this machine's own trees:
#   kotlin  the okio and okio-jvm 3.9.0 sources jars (Maven Central, through mvn)
#   perl    the Perl standard library (/usr/share/perl, /usr/lib/x86_64-linux-gnu/perl)
#   ocaml   the OCaml standard library of Debian's ocaml package (apt-get download)
#   cpp, c  Debian's googletest package (its sources under /usr/src/googletest)
#   asm     the x86 assembly of Debian's linux-source-6.1 (about 140 MB; only with
#           QOV_WITH_KERNEL=1) or else the BLAKE3 sources in the build cache
#   rust    the crates unpacked in the build cache (~/.cache/qov)
#   java    the JDK's java.base sources (Debian's openjdk-17-source, lib/src.zip)
#   python  the interpreter's standard library
#   go      the Go toolchain's own sources
# Prints one line per language (bench/parse_error_share.py). Needs the module built
# (scripts/setup.sh). Everything fetched goes into a temporary directory, or into
# QOV_CORPUS_DIR when set (kept for later runs).
# Usage: bench/parse_error_corpora.sh [LANGUAGE...]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
cache=${QOV_CACHE_DIR:-$HOME/.cache/qov}
languages=("$@")
[ ${#languages[@]} -gt 0 ] || languages=(kotlin perl ocaml cpp c asm rust java python go)
if [ -n "${QOV_CORPUS_DIR:-}" ]; then
  tmp=$QOV_CORPUS_DIR
  mkdir -p "$tmp"
else
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
fi
unzip_into() { "$python" -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"; }
deb_into() {  # deb_into DIR PACKAGE: the package's files under DIR (fetched once)
  [ -d "$1" ] && return 0
  mkdir -p "$tmp/debs"
  (cd "$tmp/debs" && apt-get download "$2" >/dev/null)
  dpkg-deb -x "$tmp"/debs/"$2"_*.deb "$1"
}
share() { "$python" bench/parse_error_share.py --language "$@"; }

status=0
for language in "${languages[@]}"; do
  case $language in
    kotlin)
      m2=${MAVEN_REPO:-$HOME/.m2/repository}
      for artifact in okio okio-jvm; do
        [ -d "$tmp/kotlin/$artifact" ] && continue
        mvn -q dependency:get -Dartifact="com.squareup.okio:$artifact:3.9.0:jar:sources" -Dtransitive=false >/dev/null
        unzip_into "$m2/com/squareup/okio/$artifact/3.9.0/$artifact-3.9.0-sources.jar" "$tmp/kotlin/$artifact"
      done
      share kotlin "$tmp/kotlin" || status=1 ;;
    perl) share perl /usr/share/perl /usr/lib/x86_64-linux-gnu/perl || status=1 ;;
    ocaml) deb_into "$tmp/ocaml" ocaml && share ocaml "$tmp/ocaml/usr/lib/ocaml" || status=1 ;;
    cpp | c) deb_into "$tmp/googletest" googletest && share "$language" "$tmp/googletest/usr/src/googletest" || status=1 ;;
    asm)
      if [ "${QOV_WITH_KERNEL:-0}" = 1 ]; then
        if [ ! -d "$tmp/kernel" ]; then
          mkdir -p "$tmp/kernel"
          (cd "$tmp/kernel" && apt-get download linux-source-6.1 >/dev/null)
          dpkg-deb --fsys-tarfile "$tmp"/kernel/linux-source-6.1_*.deb |
            tar -xO --wildcards '*/linux-source-6.1.tar.xz' | tar -xJ -C "$tmp/kernel" --wildcards '*/arch/x86/*'
          rm -f "$tmp"/kernel/*.deb
        fi
        share asm "$tmp"/kernel/linux-source-6.1/arch/x86 || status=1
      else
        share asm "$cache"/src/crates/blake3-*/c || status=1
      fi ;;
    rust) share rust "$cache"/src/crates || status=1 ;;
    java)
      zip=${JDK_SRC_ZIP:-/usr/lib/jvm/java-17-openjdk-amd64/lib/src.zip}
      if [ ! -f "$zip" ] && [ ! -d "$tmp/jdk" ]; then
        echo "no JDK sources at $zip (install openjdk-17-source)" >&2
        continue
      fi
      [ -d "$tmp/jdk" ] || "$python" -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); z.extractall(sys.argv[2], [n for n in z.namelist() if n.startswith("java.base/")])' "$zip" "$tmp/jdk"
      share java "$tmp/jdk" || status=1 ;;
    python) share python "$("$python" -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')" || status=1 ;;
    go) share go "$(go env GOROOT)/src" || status=1 ;;
    *) echo "unknown language: $language" >&2; exit 2 ;;
  esac
done
exit $status
