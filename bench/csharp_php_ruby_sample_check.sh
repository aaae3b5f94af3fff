#!/usr/bin/env bash
# Runs the sampling check of the Ruby, PHP and C# plugins over real sources this machine can
# fetch: Ruby's own library (Debian's libruby3.1, lib/ruby/3.1.0), PHP libraries from
# Debian's php-* packages, and the C# sources that the pythonnet source distribution on PyPI
# ships. Packages are fetched (never installed) and unpacked into a temporary directory; the
# benchmark is built in Release without sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
php_packages=${PHP_PACKAGES:-"php-symfony-console php-twig php-monolog php-guzzlehttp-psr7 php-league-commonmark"}
pythonnet=${PYTHONNET_VERSION:-3.0.5}
cmake -G Ninja -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_BENCH=ON -DQOV_BUILD_MODULE=OFF \
  -DPython_EXECUTABLE="$python" >/dev/null
cmake --build build/bench --target plugin_sample_check >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

unpack_debs() {  # DIR PACKAGE...
  local dir=$1
  shift
  mkdir -p "$dir/debs" "$dir/root"
  chmod 755 "$tmp" "$dir" && chmod 777 "$dir/debs"  # apt fetches as its own user
  (cd "$dir/debs" && apt-get download "$@" >/dev/null)
  for deb in "$dir"/debs/*.deb; do dpkg-deb -x "$deb" "$dir/root"; done
}

if unpack_debs "$tmp/ruby" libruby3.1; then
  build/bench/plugin_sample_check ruby "$tmp/ruby/root/usr/lib/ruby" || status=1
else
  echo "could not fetch libruby3.1 (run apt-get update first)" >&2
  status=1
fi

# shellcheck disable=SC2086
if unpack_debs "$tmp/php" $php_packages; then
  build/bench/plugin_sample_check php "$tmp/php/root/usr/share/php" || status=1
else
  echo "could not fetch $php_packages (run apt-get update first)" >&2
  status=1
fi

if "$python" -m pip download -q --no-deps --no-binary :all: -d "$tmp/cs" "pythonnet==$pythonnet" >/dev/null; then
  mkdir -p "$tmp/cs/src"
  tar -xzf "$tmp"/cs/pythonnet-*.tar.gz -C "$tmp/cs/src"
  build/bench/plugin_sample_check csharp "$tmp/cs/src" || status=1
else
  echo "could not fetch the pythonnet $pythonnet source distribution" >&2
  status=1
fi
exit $status
