#!/usr/bin/env bash
# Runs the sampling check of the assembly, Swift, Scala, Groovy, Zig and OCaml plugins over
# real sources this machine reaches, gathered into a temporary directory:
#   asm    the Go toolchain's own assembly (runtime, math, crypto; GOROOT) and the BLAKE3
#          crate's x86-64 sources from the project's dependency cache
#   swift  the iOS sources of the expo-modules-core npm package
#   scala  the scala-library sources jar (Maven Central, through mvn)
#   groovy the groovy sources jar (Maven Central, through mvn)
#   zig    the standard library inside the ziglang wheel (PyPI)
#   ocaml  the standard library sources of Debian's ocaml package
# Dart and F# have no registry package reachable here that ships their sources.
# Builds the benchmark in Release without sanitizers unless BUILD_DIR names a build that has
# the plugin_sample_check target.
set -euo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
build=${BUILD_DIR:-build/bench}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_BENCH=ON -DQOV_BUILD_MODULE=OFF \
    -DPython_EXECUTABLE="$python" >/dev/null
fi
cmake --build "$build" --target plugin_sample_check >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
check() { "$build/plugin_sample_check" "$@" || status=1; }
unzip_into() { "$python" -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"; }

goroot=$(go env GOROOT 2>/dev/null || true)
blake3=$(ls -d "$HOME"/.cache/qov/src/crates/blake3-*/c 2>/dev/null | head -n1 || true)
asm_dirs=()
[ -n "$goroot" ] && asm_dirs+=("$goroot/src/runtime" "$goroot/src/math" "$goroot/src/crypto" "$goroot/src/internal")
[ -n "$blake3" ] && asm_dirs+=("$blake3")
if [ ${#asm_dirs[@]} -gt 0 ]; then check asm "${asm_dirs[@]}"; else echo "no assembly sources (no Go toolchain)" >&2; fi

if (cd "$tmp" && npm pack -q expo-modules-core@58.0.7 >/dev/null 2>&1); then
  mkdir -p "$tmp/swift" && tar xzf "$tmp"/expo-modules-core-*.tgz -C "$tmp/swift"
  check swift "$tmp/swift"
else
  echo "npm pack expo-modules-core failed" >&2
fi

m2=${MAVEN_REPO:-$HOME/.m2/repository}
for entry in scala:org.scala-lang:scala-library:2.13.14 groovy:org.apache.groovy:groovy:4.0.22; do
  id=${entry%%:*}
  coords=${entry#*:}
  mvn -q dependency:get -Dartifact="$coords:jar:sources" -Dtransitive=false >/dev/null 2>&1 || true
  IFS=: read -r group artifact version <<<"$coords"
  jar="$m2/${group//.//}/$artifact/$version/$artifact-$version-sources.jar"
  if [ -f "$jar" ]; then
    unzip_into "$jar" "$tmp/$id"
    check "$id" "$tmp/$id"
  else
    echo "no sources jar for $coords" >&2
  fi
done

if "$python" -m pip download -q --no-deps ziglang -d "$tmp/zigwheel" >/dev/null 2>&1; then
  unzip_into "$(ls "$tmp"/zigwheel/*.whl | head -n1)" "$tmp/zig"
  check zig "$tmp/zig"
else
  echo "pip download ziglang failed" >&2
fi

if (cd "$tmp" && apt-get download ocaml >/dev/null 2>&1); then
  dpkg-deb -x "$tmp"/ocaml_*.deb "$tmp/ocaml"
  check ocaml "$tmp/ocaml/usr/lib/ocaml"
else
  echo "apt-get download ocaml failed" >&2
fi
exit $status
