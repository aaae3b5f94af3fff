#!/usr/bin/env bash
# Runs the sampling check of the C and C++ plugins over real sources this machine has: the
# C grammars and parsing runtime unpacked in the build cache (~/.cache/qov/src), and the
# Debian source package of a C++ library (yaml-cpp unless QOV_CPP_SOURCE_PACKAGE names
# another). The source package is fetched with a private apt configuration in a temporary
# directory (deb-src lines there only; the system's sources stay untouched). Builds the
# benchmark in Release without sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
cache=${QOV_CACHE_DIR:-$HOME/.cache/qov}
package=${QOV_CPP_SOURCE_PACKAGE:-yaml-cpp}
cmake -G Ninja -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_BENCH=ON -DQOV_BUILD_MODULE=OFF \
  -DPython_EXECUTABLE="$python" >/dev/null
cmake --build build/bench --target plugin_sample_check >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

# C: the grammars' generated parsers and scanners, and the runtime.
c_dirs=()
for d in "$cache"/src/npm/tree-sitter-*/src "$cache"/src/crates/tree-sitter-*/src "$cache"/src/npm/@*/src; do
  [ -d "$d" ] && c_dirs+=("$d")
done
if [ ${#c_dirs[@]} -gt 0 ]; then
  build/bench/plugin_sample_check c "${c_dirs[@]}" || status=1
else
  echo "no grammar sources under $cache/src (configure a build first)" >&2
fi

# C++: a Debian source package.
mkdir -p "$tmp/apt/lists/partial" "$tmp/apt/parts" "$tmp/src"
# apt downloads as its own unprivileged user when it can write there.
chmod 755 "$tmp"
chown -R _apt "$tmp/apt/lists" "$tmp/src" 2>/dev/null || true
sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1 >"$tmp/uri"
uri=$(cat "$tmp/uri")
[ -n "$uri" ] || uri=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
echo "deb-src $uri $suite main" >"$tmp/apt/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$tmp/apt/sources.list" -o "Dir::Etc::SourceParts=$tmp/apt/parts"
  -o "Dir::State::Lists=$tmp/apt/lists" -o "APT::Get::Download-Only=true" -qq)
if apt-get "${apt_opts[@]}" update && (cd "$tmp/src" && apt-get "${apt_opts[@]}" source "$package" >/dev/null); then
  for dsc in "$tmp"/src/*.dsc; do dpkg-source -x "$dsc" "$tmp/src/tree" >/dev/null; done
  build/bench/plugin_sample_check cpp "$tmp/src/tree" || status=1
  # QOV_KEEP_SAMPLE=DIR keeps a copy of the C++ tree (for the driver benchmark).
  if [ -n "${QOV_KEEP_SAMPLE:-}" ]; then cp -r "$tmp/src/tree" "$QOV_KEEP_SAMPLE"; fi
else
  echo "could not fetch the source package $package" >&2
  status=1
fi
exit $status
