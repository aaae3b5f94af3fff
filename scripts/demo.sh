#!/usr/bin/env bash
# Sets everything up, then runs the module on the small sample under examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
"${QOV_VENV:-$(pwd)/.venv}/bin/python" examples/run_sample.py examples/sample
