#!/usr/bin/env bash
# Runs the sampling check of the Java and Kotlin plugins over real sources this machine has:
# the JDK's own sources (Debian's openjdk-17-source, lib/src.zip: the java.base module) and
# the Kotlin standard library's sources jar from the local Maven repository. Builds the
# benchmark in Release without sanitizers; sources are unpacked into a temporary directory.
set -euo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
jdk_zip=${JDK_SRC_ZIP:-/usr/lib/jvm/java-17-openjdk-amd64/lib/src.zip}
kt_jar=${KOTLIN_SOURCES_JAR:-$(ls "$HOME"/.m2/repository/org/jetbrains/kotlin/kotlin-stdlib/*/kotlin-stdlib-*-sources.jar 2>/dev/null | tail -n1)}
cmake -G Ninja -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_BENCH=ON -DQOV_BUILD_MODULE=OFF \
  -DPython_EXECUTABLE="$python" >/dev/null
cmake --build build/bench --target plugin_sample_check >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
if [ -f "$jdk_zip" ]; then
  "$python" -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); z.extractall(sys.argv[2], [n for n in z.namelist() if n.startswith("java.base/")])' "$jdk_zip" "$tmp/jdk"
  build/bench/plugin_sample_check java "$tmp/jdk" || status=1
else
  echo "no JDK sources at $jdk_zip (install openjdk-17-source)" >&2
fi
if [ -n "$kt_jar" ] && [ -f "$kt_jar" ]; then
  "$python" -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$kt_jar" "$tmp/kt"
  build/bench/plugin_sample_check kotlin "$tmp/kt" || status=1
else
  echo "no Kotlin sources jar (fetch org.jetbrains.kotlin:kotlin-stdlib sources with Maven)" >&2
fi
exit $status
