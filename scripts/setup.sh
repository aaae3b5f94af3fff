#!/usr/bin/env bash
# Installs everything the project needs on a fresh machine and builds the module into a
# virtual environment (.venv, or $QOV_VENV): Debian packages pinned in deps/apt.txt, the
# Python build tools pinned with hashes, the third-party C sources fetched and verified by
# deps/fetch.py (called from the CMake configure step), then `pip install .`.
# Safe to run again: every step skips what is already in place.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
venv=${QOV_VENV:-$root/.venv}
python=${PYTHON:-python3}

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

missing=()
while read -r pin; do
  [ -z "$pin" ] && continue
  name=${pin%%=*}
  want=${pin#*=}
  have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null || true)
  [ "$have" = "$want" ] || missing+=("$pin")
done < deps/apt.txt
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for tool in npm cargo cmake ninja; do
  command -v "$tool" >/dev/null || { echo "setup: '$tool' is required but not on PATH" >&2; exit 1; }
done

if [ ! -x "$venv/bin/python" ]; then
  "$python" -m venv "$venv"
fi
pip=("$venv/bin/python" -m pip --disable-pip-version-check --quiet)
"${pip[@]}" install --require-hashes --only-binary :all: -r deps/requirements-build.txt
"${pip[@]}" install --no-build-isolation --no-deps .
