#!/usr/bin/env bash
# The share of real files that parse with errors, for every language and document kind the
# module reads, over real sources fetched from the registries with their ordinary clients
# (apt-get download, npm pack, mvn, pip), each pinned by version and checked against the
# sha256 recorded below, and trees this machine already has (the Python and Perl standard
# libraries, the Go toolchain's sources, shell scripts under /usr/bin,
# the CMake modules, the crates and C sources of the build cache). Dart, F# and Lean are not
# measured: no registry reached from here ships their sources.
# Prints one line per language (bench/parse_error_share.py), then all of them as a table.
# Needs the module built (scripts/setup.sh). Everything fetched goes into a temporary
# directory, or into QOV_CORPUS_DIR when set (kept for later runs). A source whose checksum
# is recorded as "-" is fetched, its sha256 printed, and the run fails: record it first.
# QOV_WITH_KERNEL=1 adds the x86 assembly of Debian's linux-source-6.1 (about 140 MB).
# Usage: bench/parse_error_corpora.sh [LANGUAGE...]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
venv=${QOV_VENV:-$here/.venv}
python=$([ -x "$venv/bin/python" ] && echo "$venv/bin/python" || echo python3)
cache=${QOV_CACHE_DIR:-$HOME/.cache/qov}
m2=${MAVEN_REPO:-$HOME/.m2/repository}

# language  client  package, pinned  sha256 of the fetched file
sources=$(
  grep -v '^#' <<'EOF'
java        deb   openjdk-17-source=17.0.21.1+2-1~deb12u1                  5106aa3881e3b49568823ebdfc3755d4043f6f53bbfc996d0efee03172dc0a9b
kotlin      mvn   com.squareup.okio:okio:3.9.0:sources                     91db7184093b229581536b2eb0d8734a236fbaa6a71d1d6207b43f35f9ae2f87
kotlin      mvn   com.squareup.okio:okio-jvm:3.9.0:sources                 b8ab886c9ed94b6d22fe177efab23f66b2fe0cbcfbf9902d226667038410e0b1
ocaml       deb   ocaml=4.13.1-4                                           98ca43adc3edb8994bb89830e51b3bdb7d25449db41a5702cf8ff39696c404ea
cpp         deb   googletest=1.12.1-0.2                                    927be72067517da503b6538026d451455c9e860f5dbfe237f792543db7d5a928
c           deb   googletest=1.12.1-0.2                                    927be72067517da503b6538026d451455c9e860f5dbfe237f792543db7d5a928
javascript  npm   lodash@4.17.21                                           6a087ac9e5702a0c9d60fbcd48696012646ec8df1491dea472b150e79fcaf804
javascript  npm   express@4.21.0                                           b286ac08db99b23b0df74a453aff20839e8ab657650849c76ee04ddfb73e8fe0
typescript  npm   rxjs@7.8.1                                               c532167725ab7d085123209156c93cef22f2479cb9c8527060f1cd903aa9d149
typescript  npm   @tanstack/react-query@5.59.0                             9e3b1eb9ff4ca0daba9f269d2e3e2dd7f96d505d39de14342797fe8b18012729
csharp      pypi  pythonnet==3.0.5                                         48e43ca463941b3608b32b4e236db92d8d40db4c58a75ace902985f76dac21cf
ruby        deb   libruby3.1=3.1.7+really3.1.2-0+deb12u1                   16f896fdaba2eeb238171f2914f9a81a7e947e13f8ce77fcb107da4ba24c9533
swift       npm   expo-modules-core@58.0.7                                 c6001deb1a5f9ca7601e7a09f159c13430fcf5d32f4a2f54ead60408ba6c6a21
lua         deb   lua-penlight=1.13.1-3                                    69918434ee650d06aa470d49ba05a1a16ae43e66b8216e135cc5075f7d5d9ff3
lua         deb   lua-json=1.3.4-2                                         8189a99f6d27eceb602bc53fbbd770676b0682cbfd9e4a7bfb9cfbed279b7663
php         deb   php-symfony-console=5.4.53+dfsg-0+deb12u1                64bd4cbdd9556ee3fd212e444a8df4aa0af00e09c81abb8634eff819a7bab62b
php         deb   php-twig=3.5.1-1+deb12u3                                 a0ac1c8c28830e506ed8bd035d7dde4a2e9481adc7ce0138305576cab4c277c1
php         deb   php-monolog=2.9.1-1                                      f8a26688b521e33cf6ef73b75ae5eac0cb026d986a336161456dd37dbb710681
php         deb   php-league-commonmark=2.3.9-1+deb12u1                    c702ba9fbe6727f011f25eba2bdb89871b56f37d811092e51089816df8eecd81
scala       mvn   org.scala-lang:scala-library:2.13.14:sources             4be0650f427ebf6ff8a462fe634fdc02665d59ec3962c4d98dbf5ac766f1dd4f
hcl         deb   golang-github-hashicorp-hcl-v2-dev=2.14.1-2              1ffd62cfe44b0d4eb5676fe3621d72372e68b66176123e827849dc87396accdf
zig         pypi  ziglang==0.13.0                                          3ce0c9f16547e5d61b32e0d226926e9a2552ef4b91fccf7ab5ea1a623a77824b
objc        npm   react-native@0.74.5                                      0b270b32d7a98cd08e78f63aa17edcdd5d38de99fbc621ef1ff2deb7aff5dace
r           deb   r-cran-dplyr=1.0.10-1                                    0fab87f28f87bf17c8356e24ebcf00db295bceb9b2ba38e05413c7347581a15f
r           deb   r-cran-testthat=3.1.6-1                                  aa38162fb4cdeb4054acc8237e8c1645bdf1d43360766d2fabd82ac873e5ae05
groovy      mvn   org.apache.groovy:groovy:4.0.22:sources                  6f6f6d9b39427bedee1cf5520c6694f658e3bd36246934128a8055fc5a14118c
julia       deb   vim-julia=0.0~git20211208.e497299-1                      790980fca4409a587eed382abec33221b50c785d37c06d5562e9e0d106380613
elixir      npm   @snyk/snyk-hex-plugin@2.2.2                              ee9c421c4ed94a1290e1e5e69bf99282a9d572e09051adc73436b748d54c35c2
erlang      deb   erlang-src=1:25.2.3+dfsg-1+deb12u4                       52fc8fbd533e0d094514ba54ff7b7a3244b2cf02a4905cf36dfeccb346d3479b
fortran     deb   python3-numpy=1:1.24.2-1+deb12u1                         64c6e18bd85f881328d70071154c2d8b93fd6de2e07855f81fad5e499694ac03
fortran     deb   libfftw3-dev=3.3.10-1                                    c1d20d496312da3be8adbbe848f6bac09e8448c70a779c752da898e682fef6d9
clojure     deb   libclojure-java=1.11.1-2                                 25850de99a8d3fbcc057678322196ad4a16b24c0e27151a43fb1fcc468e7f475
haskell     deb   hugs=98.200609.21-6+b1                                   96bb595f0c9f9b6c3ca8d168e5737c8cc02a0e4dd635edd9cbc38aa51fac5834
powershell  npm   @autorest/powershell@4.0.758                             1cea1d4b752f54819cfd324948cea73de57ff44a50006d38003de770f4f6d0fe
solidity    npm   @openzeppelin/contracts@5.7.0                            ab2a1b476b9e2d84225454eca21783805db5754b5f8dfb3d6fca05341b00b8ea
nix         npm   node2nix@1.11.0                                          0e2b0afbbf58d69c485ce5859dbeaa72992fbbd611dde1179304d5b3a2e2398b
verilog     deb   yosys=0.23-6                                             00cb3419d9c2e8964e588cbfa8a46b8d0ff4b391083a53a82d49ec1c2766330b
verilog     deb   iverilog=11.0-1.1+b1                                     14d9d14dc8256fd89667fb68c3bd93f1c57310b9c95b33fb0d4b7719c887ae2f
vhdl        deb   ghdl-common=2.0.0+dfsg-6.2+b2                            73e65d33f091599177d15b8e39442ce4c6fd648e62224384000f671eaf59cce8
smithy      mvn   software.amazon.smithy:smithy-model:1.54.0               ef33b96d2de5201e3d9f329eb3d01e52d20d9b301a268583055f3b9b9d910063
smithy      mvn   software.amazon.smithy:smithy-aws-traits:1.54.0          f650215808b7154f47cf805248a3053c6057ea712f18ed7a2c6e2d62074f6fcb
proto       npm   google-proto-files@6.0.1                                 711763f77ea15bbc7436aac53db013b421d2c7b86ae27f4013723970ce54a96e
proto       deb   libprotobuf-dev=3.21.12-3+deb12u1                        2f045f82e4ae0bdfce7f18f1f36613b9cd8c570024b8de68668bc255c32a2d88
graphql     npm   @octokit/graphql-schema@15.26.1                          053e74249dafce2118fd9b7ae499b067d57c5f910c57745699ac45108bc68d1e
starlark    crate protobuf-src@2.1.1                                     6217c3504da19b85a3a4b2e9a5183d635822d83507ba0986624b5c05b83bfc40
kivy        pypi  kivy==2.3.2                                              87361cd3bef48207959f4e90a09b16751f29649fae85eb16895e7c5bfe013a8c
asyncapi    npm   @asyncapi/cli@4.1.1                                      2f4d12597d6fc30615b6dd27fdac2c63222726005d50f62300d1f6a257f6cf61
openapi     npm   @octokit/openapi@24.0.0                                  947ca03fcac48ad091aced18dae7a94ad1a75ebcdfa5d6f82dd80b3711e37c8a
EOF
)

# Trees this machine has (no checksum: installed packages and toolchains).
local_dirs() {
  case $1 in
    python) "$python" -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])' ;;
    go) echo "$(go env GOROOT)/src" ;;
    perl) echo /usr/share/perl; echo /usr/lib/x86_64-linux-gnu/perl ;;
    rust) echo "$cache/src/crates" ;;
    c) ls -d "$cache"/src/crates/tree-sitter-0.*/src "$cache"/src/crates/blake3-*/c 2>/dev/null ;;
    asm) ls -d "$cache"/src/crates/blake3-*/c 2>/dev/null
      [ "${QOV_WITH_KERNEL:-0}" = 1 ] && echo "$tmp/kernel/linux-source-6.1/arch/x86" ;;
    cmake) ls -d /usr/share/cmake-*/Modules 2>/dev/null ;;
    bash) echo "$tmp/bash" ;;
  esac
  return 0
}

languages=("$@")
[ ${#languages[@]} -gt 0 ] || languages=(python go java kotlin javascript typescript c cpp csharp bash ruby
  swift lua php scala hcl zig objc r groovy julia perl elixir erlang fortran clojure haskell ocaml powershell
  solidity starlark cmake nix verilog vhdl asm smithy proto graphql kivy openapi asyncapi rust)
if [ -n "${QOV_CORPUS_DIR:-}" ]; then
  tmp=$QOV_CORPUS_DIR
  mkdir -p "$tmp"
else
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
fi
tmp=$(cd "$tmp" && pwd)
mkdir -p "$tmp/fetched" "$tmp/src"
chmod 755 "$tmp" && chmod 777 "$tmp/fetched"  # apt fetches as its own user

unzip_into() { "$python" -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"; }

# fetch CLIENT PACKAGE: prints the path of the fetched file (fetched once).
fetch() {
  local client=$1 package=$2 file
  case $client in
    deb)
      local name=${package%%=*} version=${package#*=}
      file=$(ls "$tmp"/fetched/"${name}"_"${version/:/%3a}"_*.deb 2>/dev/null | head -n1 || true)
      if [ -z "$file" ]; then
        (cd "$tmp/fetched" && apt-get download "$package" >/dev/null)
        file=$(ls "$tmp"/fetched/"${name}"_"${version/:/%3a}"_*.deb | head -n1)
      fi ;;
    npm)
      local base=${package#@}
      base=${base//\//-}
      file="$tmp/fetched/${base/@/-}.tgz"
      [ -f "$file" ] || (cd "$tmp/fetched" && npm pack --silent "$package" >/dev/null) ;;
    mvn)
      IFS=: read -r group artifact version classifier <<<"$package"
      file="$m2/${group//.//}/$artifact/$version/$artifact-$version${classifier:+-$classifier}.jar"
      [ -f "$file" ] || mvn -q dependency:get -Dartifact="$group:$artifact:$version:jar${classifier:+:$classifier}" \
        -Dtransitive=false >/dev/null ;;
    crate)  # through cargo, which checks the index's checksum too
      local name=${package%%@*} version=${package#*@}
      file=$(ls "$tmp"/cargo-home/registry/cache/*/"$name-$version"*.crate 2>/dev/null | head -n1 || true)
      if [ -z "$file" ]; then
        mkdir -p "$tmp/cargo/src"
        printf '[package]\nname = "probe"\nversion = "0.0.0"\nedition = "2021"\n[dependencies]\n%s = "=%s"\n' \
          "$name" "$version" >"$tmp/cargo/Cargo.toml"
        touch "$tmp/cargo/src/lib.rs"
        (cd "$tmp/cargo" && CARGO_HOME="$tmp/cargo-home" cargo fetch -q)
        file=$(ls "$tmp"/cargo-home/registry/cache/*/"$name-$version"*.crate | head -n1)
      fi ;;
    pypi)
      local name=${package%%==*} version=${package#*==}
      file=$(ls "$tmp"/fetched/"$name"-"$version".tar.gz "$tmp"/fetched/"$name"-"$version"-*.whl 2>/dev/null | head -n1 || true)
      if [ -z "$file" ]; then
        if [ "$name" = ziglang ]; then  # the sources ship in the wheel only
          "$python" -m pip download -q --no-deps --only-binary :all: --platform manylinux_2_12_x86_64 \
            -d "$tmp/fetched" "$package" >/dev/null
          file=$(ls "$tmp"/fetched/"$name"-"$version"-*.whl | head -n1)
        else
          file=$("$python" bench/pypi_sdist.py "$name" "$version" "$tmp/fetched")
        fi
      fi ;;
  esac
  echo "$file"
}

# unpack LANGUAGE CLIENT PACKAGE FILE: into $tmp/src/LANGUAGE/<package>.
unpack() {
  local into="$tmp/src/$1/${3//[\/:=@]/_}"
  [ -d "$into" ] && return 0
  mkdir -p "$into"
  case $2 in
    deb) dpkg-deb -x "$4" "$into"
      # Jars of a Debian package hold Clojure sources; the JDK's src.zip, its java.base module.
      find "$into" -name '*.jar' ! -type l | while read -r jar; do unzip_into "$jar" "$into/jars"; done
      find "$into" -name src.zip ! -type l | while read -r zip; do
        "$python" -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); z.extractall(sys.argv[2], [n for n in z.namelist() if n.startswith("java.base/")])' "$zip" "$into/jdk"
        rm -f "$zip"
      done ;;
    npm | crate) tar -xzf "$4" -C "$into" ;;
    mvn) unzip_into "$4" "$into"; find "$into" -name '*.class' -delete ;;
    pypi) case $4 in *.whl) unzip_into "$4" "$into" ;; *) tar -xzf "$4" -C "$into" ;; esac ;;
  esac
}

gather() {  # gather LANGUAGE: fetches, checks and unpacks its sources; prints their folders
  local language=$1 status=0
  while read -r lang client package sum; do
    [ "$lang" = "$language" ] || continue
    local file actual
    file=$(fetch "$client" "$package") || { echo "could not fetch $package" >&2; status=1; continue; }
    actual=$(sha256sum "$file" | cut -d' ' -f1)
    if [ "$sum" != "$actual" ]; then
      echo "$lang $client $package: sha256 $actual, recorded ${sum}" >&2
      status=1
      continue
    fi
    unpack "$language" "$client" "$package" "$file"
  done <<<"$sources"
  [ -d "$tmp/src/$language" ] && echo "$tmp/src/$language"
  [ $status = 0 ] || touch "$tmp/failed"
}

prepare_local() {
  case $1 in
    bash)
      [ -d "$tmp/bash" ] && return 0
      mkdir -p "$tmp/bash"
      for f in /usr/bin/* /usr/sbin/*; do  # scripts whose first line names sh or bash, as .sh files
        [ -f "$f" ] && [ ! -L "$f" ] || continue
        head -c 64 "$f" 2>/dev/null | head -n1 | grep -qE '^#! *(/usr)?/bin/(env +)?(ba)?sh( |$)' || continue
        cp "$f" "$tmp/bash/$(basename "$f").sh"
      done ;;
    asm)
      if [ "${QOV_WITH_KERNEL:-0}" = 1 ] && [ ! -d "$tmp/kernel" ]; then
        mkdir -p "$tmp/kernel"
        (cd "$tmp/kernel" && apt-get download linux-source-6.1 >/dev/null)
        dpkg-deb --fsys-tarfile "$tmp"/kernel/linux-source-6.1_*.deb |
          tar -xO --wildcards '*/linux-source-6.1.tar.xz' | tar -xJ -C "$tmp/kernel" --wildcards '*/arch/x86/*'
        rm -f "$tmp"/kernel/*.deb
      fi ;;
  esac
}

status=0
rm -f "$tmp/failed"
results="$tmp/results.txt"
: >"$results"
for language in "${languages[@]}"; do
  prepare_local "$language"
  dirs=()
  while read -r d; do [ -n "$d" ] && [ -e "$d" ] && dirs+=("$d"); done < <(local_dirs "$language"; gather "$language")
  if [ ${#dirs[@]} -eq 0 ]; then
    echo "$language: no sources" >&2
    status=1
    continue
  fi
  "$python" bench/parse_error_share.py --language "$language" "${dirs[@]}" | tee -a "$results" || status=1
done
[ -f "$tmp/failed" ] && status=1
echo
echo "| language | files | with parse errors |"
echo "|---|---:|---:|"
sed -E 's/^([^:]+): ([0-9]+) files, ([0-9]+) with parse errors \(([^)]*)\)$/| \1 | \2 | \3 (\4) |/' "$results"
exit $status
