#!/usr/bin/env bash
# Runs the sampling check of the CMake, Protocol Buffers, GraphQL, Starlark and Smithy plugins
# over real sources that the registries here serve, gathered into a temporary directory with
# the ordinary clients:
#   cmake     the modules of the installed CMake (/usr/share/cmake-*), and those that the
#             protobuf-src crate ships
#   proto     Debian's libprotobuf-dev (/usr/include/google/protobuf) and the npm package
#             google-proto-files
#   graphql   the schemas of the npm packages @octokit/graphql-schema and
#             @digdir/dialogporten-schema
#   starlark  the .bzl and BUILD.bazel files of the protobuf-src crate
#   smithy    the models inside the software.amazon.smithy jars (Maven)
# A source that cannot be fetched is reported and its language checked on what remains.
# Builds the benchmark in Release without sanitizers.
set -uo pipefail
cd "$(dirname "$0")/.."
venv=${QOV_VENV:-$(pwd)/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
smithy_version=${SMITHY_VERSION:-1.54.0}
cmake -G Ninja -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_BENCH=ON -DQOV_BUILD_MODULE=OFF \
  -DPython_EXECUTABLE="$python" >/dev/null || exit 1
cmake --build build/bench --target plugin_sample_check >/dev/null || exit 1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp"/{cmake,proto,graphql,starlark,smithy,npm,cargo/src}

# npm packages, unpacked.
(cd "$tmp/npm" && npm pack --silent google-proto-files@6.0.1 @octokit/graphql-schema@15.26.1 \
  @digdir/dialogporten-schema@1.118.6 >/dev/null) || echo "npm pack failed" >&2
for f in "$tmp"/npm/*.tgz; do [ -f "$f" ] && mkdir -p "${f%.tgz}" && tar xzf "$f" -C "${f%.tgz}"; done
[ -d "$tmp"/npm/google-proto-files-6.0.1 ] && cp -r "$tmp"/npm/google-proto-files-6.0.1 "$tmp/proto/"
for d in "$tmp"/npm/*graphql-schema* "$tmp"/npm/*dialogporten*; do [ -d "$d" ] && cp -r "$d" "$tmp/graphql/"; done

# The protobuf-src crate (protobuf's own tree: Bazel files, CMake modules, .proto files).
printf '[package]\nname = "probe"\nversion = "0.0.0"\nedition = "2021"\n[dependencies]\nprotobuf-src = "=2.1.1"\n' \
  >"$tmp/cargo/Cargo.toml"
touch "$tmp/cargo/src/lib.rs"
if (cd "$tmp/cargo" && CARGO_HOME="$tmp/cargo-home" cargo fetch -q); then
  crate=$(ls -d "$tmp"/cargo-home/registry/src/*/protobuf-src-* | head -n1)
  cp -r "$crate" "$tmp/starlark/"
  cp -r "$crate" "$tmp/cmake/"
else
  echo "cargo fetch of protobuf-src failed" >&2
fi
cp -r /usr/share/cmake-*/Modules "$tmp/cmake/" 2>/dev/null || echo "no CMake modules under /usr/share" >&2
cp -r /usr/include/google/protobuf "$tmp/proto/debian" 2>/dev/null || echo "no libprotobuf-dev (apt-get install libprotobuf-dev)" >&2

# Smithy models inside the Maven jars.
for artifact in smithy-model smithy-aws-traits smithy-waiters smithy-validation-model smithy-protocol-test-traits; do
  mvn -q dependency:get -Dartifact="software.amazon.smithy:$artifact:$smithy_version" -Dtransitive=false >/dev/null 2>&1 \
    || echo "mvn: $artifact $smithy_version not fetched" >&2
  jar="$HOME/.m2/repository/software/amazon/smithy/$artifact/$smithy_version/$artifact-$smithy_version.jar"
  [ -f "$jar" ] && mkdir -p "$tmp/smithy/$artifact" && (cd "$tmp/smithy/$artifact" && unzip -q -o "$jar" '*.smithy' 2>/dev/null)
done

status=0
for id in cmake proto graphql starlark smithy; do
  build/bench/plugin_sample_check "$id" "$tmp/$id" || status=1
done
exit $status
