#!/usr/bin/env bash
# Runs the sampling check of the Kivy plugin over every .kv file of the framework's own
# source distribution (its examples and kivy/data/style.kv): counts, extract time beside
# parse time, callables whose start line does not hold them, and every file whose tree holds
# an error node (the target is none). The archive comes from PyPI (bench/pypi_sdist.py,
# checked against the index's sha256); KIVY_SDIST names one already downloaded. Builds the
# benchmark in Release without sanitizers; the archive is unpacked into a temporary directory.
set -euo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
version=${KIVY_VERSION:-2.3.2}
cmake -G Ninja -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_BENCH=ON -DQOV_BUILD_MODULE=OFF \
  -DPython_EXECUTABLE="$python" >/dev/null
cmake --build build/bench --target plugin_sample_check >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sdist=${KIVY_SDIST:-}
if [ -z "$sdist" ]; then
  sdist=$("$python" bench/pypi_sdist.py kivy "$version" "$tmp")
fi
tar -xzf "$sdist" -C "$tmp"
build/bench/plugin_sample_check kivy "$tmp"
