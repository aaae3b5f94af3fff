#!/usr/bin/env bash
# Sets everything up, then runs the whole test suite: the layer check of the includes, the
# C++ tests built with AddressSanitizer and UndefinedBehaviorSanitizer (warnings are
# errors), then the Python tests against the installed module. QOV_BUILD_JOBS caps the
# build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
venv=${QOV_VENV:-$root/.venv}
bash scripts/setup.sh
"$venv/bin/python" -m pip --disable-pip-version-check --quiet install --require-hashes --only-binary :all: \
  -r deps/requirements-test.txt

"$venv/bin/python" scripts/check_layers.py

jobs=${QOV_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
# The sanitizer build compiles at -O1 with line tables only: all that the sanitizers and
# their reports need (file and line in every frame), in less than half the compile time
# of -O2 with full debug information.
cmake -G Ninja -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DPython_EXECUTABLE="$venv/bin/python" \
  -DQOV_BUILD_MODULE=OFF -DQOV_BUILD_TESTS=ON -DQOV_SANITIZE=ON -DQOV_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

"$venv/bin/python" -m pytest -q tests/py
