#!/usr/bin/env bash
# Runs the sampling check of the Erlang, Elixir, Haskell, Clojure and Nix plugins over real
# sources this machine reaches, gathered into a temporary directory:
# - Erlang: Debian's erlang-src (the OTP libraries' .erl and .hrl files);
# - Haskell: Debian's hugs (the interpreter ships its libraries as .hs and .lhs sources);
# - Clojure: the .clj and .cljc files inside Debian's libclojure-java and libcompojure-clojure jars;
# - Elixir: Debian's elixir package ships compiled modules only, so the Elixir sources of an
#   npm package that carries a mix project (@snyk/snyk-hex-plugin);
# - Nix: no Debian package ships Nix expressions, so the nixpkgs-style node-env.nix of the npm
#   package node2nix.
# No registry package reached from here carries Lean sources, so Lean has no check.
# Builds the benchmark in Release without sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
cmake -G Ninja -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_BENCH=ON -DQOV_BUILD_MODULE=OFF \
  -DPython_EXECUTABLE="$python" >/dev/null
cmake --build build/bench --target plugin_sample_check >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && apt-get download erlang-src hugs libclojure-java libcompojure-clojure >/dev/null 2>&1)
(cd "$tmp" && npm pack --silent @snyk/snyk-hex-plugin@2.2.2 node2nix@1.11.0 >/dev/null)
for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$tmp/debs"; done
mkdir -p "$tmp/clojure" "$tmp/npm"
for jar in "$tmp"/debs/usr/share/java/clojure-*.jar "$tmp"/debs/usr/share/java/compojure-*.jar; do
  [ -L "$jar" ] && continue
  "$python" -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); z.extractall(sys.argv[2], [n for n in z.namelist() if n.endswith((".clj", ".cljc"))])' "$jar" "$tmp/clojure"
done
for pack in "$tmp"/*.tgz; do tar -xzf "$pack" -C "$tmp/npm" --one-top-level="$(basename "$pack" .tgz)"; done
status=0
build/bench/plugin_sample_check erlang "$tmp/debs/usr/lib/erlang/lib" || status=1
build/bench/plugin_sample_check haskell "$tmp/debs/usr/lib/hugs" "$tmp/debs/usr/share/doc/hugs/examples" || status=1
build/bench/plugin_sample_check clojure "$tmp/clojure" || status=1
build/bench/plugin_sample_check elixir "$tmp/npm" || status=1
build/bench/plugin_sample_check nix "$tmp/npm" || status=1
exit $status
