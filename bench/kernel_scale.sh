#!/usr/bin/env bash
# The analysis at scale: fetches the Linux 6.1 source through Debian's linux-source-6.1
# package (checked against the SHA256 of the archive's Packages index), unpacks it into a
# cache outside the repository, builds driver_bench and the module's benchmark build, and
# measures the whole tree (or the subtrees named) beside pure parsing of the same files, at
# 8 workers, with and without dead code. One line of figures per tree and mode.
#
#   bench/kernel_scale.sh [--profile] [SUBTREE...]     e.g. bench/kernel_scale.sh drivers fs
#
# QOV_KERNEL_CACHE (default ~/.cache/qov-corpora/kernel) holds the package and the tree;
# QOV_BENCH_JOBS (default 8) sets the workers. --profile also prints a sample of cores used
# and resident memory every quarter second of each analysis (to stderr).
set -euo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
cache=${QOV_KERNEL_CACHE:-$HOME/.cache/qov-corpora/kernel}
mkdir -p "$cache"

# The package's address, file name, size and checksum, as the Packages index lists them.
read -r url deb _size sum < <(apt-get download --print-uris linux-source-6.1 | tr -d "'")
want=${sum#SHA256:}
if [ ! -f "$cache/$deb" ] || [ "$(sha256sum "$cache/$deb" | cut -d' ' -f1)" != "$want" ]; then
  curl -fsSL -o "$cache/$deb.part" "$url"
  got=$(sha256sum "$cache/$deb.part" | cut -d' ' -f1)
  if [ "$got" != "$want" ]; then
    echo "kernel_scale: $deb: sha256 $got, the index says $want" >&2
    rm -f "$cache/$deb.part"
    exit 1
  fi
  mv "$cache/$deb.part" "$cache/$deb"
  rm -rf "$cache/linux-source-6.1"
fi
if [ ! -d "$cache/linux-source-6.1" ]; then
  dpkg-deb --fsys-tarfile "$cache/$deb" | tar -x -C "$cache" ./usr/src/linux-source-6.1.tar.xz
  tar -xJf "$cache/usr/src/linux-source-6.1.tar.xz" -C "$cache"
  rm -rf "$cache/usr"
fi

cmake -G Ninja -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_BENCH=ON -DQOV_BUILD_MODULE=OFF \
  -DPython_EXECUTABLE="$python" >/dev/null
cmake --build build/bench --target driver_bench >/dev/null
exec "$python" bench/kernel_scale.py --bench build/bench/driver_bench --jobs "${QOV_BENCH_JOBS:-8}" \
  --root "$cache/linux-source-6.1" "$@"
