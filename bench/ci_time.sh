#!/usr/bin/env bash
# Times the README's test command as CI runs it: a fresh clone of REF (default: HEAD of
# this checkout) into a temporary folder, an empty grammar cache, a fresh virtual
# environment, the whole command pinned to CPUS processors (default 0,1). Prints one line:
# the wall time of each stage (fetch, release grammars, module, sanitizer grammars, C++
# tests build, ctest, pytest) and of the whole run, then the run's exit status.
# Usage: bench/ci_time.sh [REF] [CPUS]    (WORK=DIR keeps the clone and logs there)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
ref=${1:-HEAD}
cpus=${2:-0,1}
work=${WORK:-$(mktemp -d /tmp/qov-ci-time.XXXXXX)}
mkdir -p "$work"
clone=$work/clone
rm -rf "$clone" "$work/cache" "$work/venv"
git clone --quiet --no-hardlinks "$here" "$clone"
git -C "$clone" checkout --quiet --detach "$(git -C "$here" rev-parse "$ref")"
mkdir -p "$work/cache"

stamp() { while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done; }
start=$(date +%s.%N)
( cd "$clone" && env -u CMAKE_BUILD_PARALLEL_LEVEL -u QOV_BUILD_JOBS \
    QOV_CACHE_DIR="$work/cache" QOV_VENV="$work/venv" \
    /usr/bin/time -v -o "$work/time.txt" taskset -c "$cpus" bash .ci/run ) 2>&1 | stamp >"$work/log.txt"
rc=${PIPESTATUS[0]}
end=$(date +%s.%N)

# Stage ends, read from what each stage leaves behind.
mt() { [ -e "$1" ] && stat -c %Y "$1" || echo "$start"; }
newest() { find "$@" -maxdepth 0 -printf '%T@\n' 2>/dev/null | sort -n | tail -1; }
fetched=$(newest "$work"/cache/src/*/*.ok "$work"/cache/patched/*.ok)
rel_ar=$(mt "$(ls -d "$work"/cache/grammars/*/libqov_grammars.a 2>/dev/null | xargs -r ls -tr | head -1)")
module=$(newest "$work"/venv/lib/python3*/site-packages/_qov*.so)
asan_ar=$(mt "$clone/build/asan/deps.cmake")
cpp_built=$(mt "$clone/build/asan/qov_cpp_tests")
ctest_end=$(awk '/Total Test time/ {print $1; exit}' "$work/log.txt")
ctest_end=${ctest_end:-$end}
span() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) }'; }
printf 'ci_time ref=%s cpus=%s fetch=%ss grammars=%ss module=%ss asan_grammars=%ss cpp_build=%ss ctest=%ss pytest=%ss total=%ss rc=%s load=%s\n' \
  "$(git -C "$clone" rev-parse --short HEAD)" "$cpus" \
  "$(span "$start" "${fetched:-$start}")" "$(span "${fetched:-$start}" "$rel_ar")" \
  "$(span "$rel_ar" "${module:-$rel_ar}")" "$(span "${module:-$rel_ar}" "$asan_ar")" \
  "$(span "$asan_ar" "$cpp_built")" "$(span "$cpp_built" "$ctest_end")" \
  "$(span "$ctest_end" "$end")" "$(span "$start" "$end")" "$rc" \
  "$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' /)"
