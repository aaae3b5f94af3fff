#!/usr/bin/env bash
# Builds the benchmarks (Release, no sanitizers) and times a whole analysis of two large
# real trees every machine here has, beside pure parsing of the same files, in one run.
set -euo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
cmake -G Ninja -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_BENCH=ON -DQOV_BUILD_MODULE=OFF \
  -DPython_EXECUTABLE="$python" >/dev/null
cmake --build build/bench --target driver_bench >/dev/null
trees=("$("$python" -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')")
if command -v go >/dev/null; then trees+=("$(go env GOROOT)/src"); fi
exec build/bench/driver_bench "$@" "${trees[@]}"
