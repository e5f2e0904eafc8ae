#!/usr/bin/env bash
# Fuzzes the mesh reading, importer included: assimp is built from Debian's source package
# (with Debian's patches; the OBJ, FBX, glTF, COLLADA and PLY importers) with clang 14,
# libFuzzer coverage and AddressSanitizer, and linked into the mesh fuzz target, which runs for
# SECONDS (default 900) from the checked-in corpus. Everything it makes stays in BUILD_DIR
# (default build-fuzz-mesh): the instrumented assimp is built once and reused. New inputs go to
# BUILD_DIR/corpus (merge the interesting ones into fuzz/mesh/corpus by hand with -merge=1);
# a crash, a leak or a failed check stops the run with its input in BUILD_DIR/artifacts/.
# assimp has loops that a damaged file sends round forever (its PLY header reader) and
# allocations as large as a file claims (a binary glTF's chunk): the tool's child process time
# limit ends those, so here they are timeouts that the run notes (their inputs go to
# BUILD_DIR/artifacts/) and goes on past: libFuzzer runs in a child of its own (-fork=1).
# Usage: fuzz/mesh/fuzz-mesh.sh [SECONDS] [BUILD_DIR] [more libFuzzer options...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-900}"
mkdir -p "${2:-build-fuzz-mesh}"
build="$(cd "${2:-build-fuzz-mesh}" && pwd)"
shift 2 || shift $# || true
bash scripts/ensure-packages.sh cmake make clang-14 libclang-rt-14-dev dpkg-dev \
  libutfcpp-dev libstb-dev libminizip-dev zlib1g-dev libgtest-dev libpng-dev

prefix="$build/assimp-prefix"
flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g -O1"
if [ ! -f "$prefix/lib/libassimp.a" ]; then
  echo "== instrumented assimp from Debian's source package"
  rm -rf "$build/assimp"
  mkdir -p "$build/assimp"
  chown _apt "$build/assimp" 2>/dev/null || true  # lets apt download unprivileged
  (cd "$build/assimp" && apt-get source -qq --download-only assimp/bookworm)
  if ! dpkg-source -x "$build"/assimp/assimp_*.dsc "$build/assimp/src" \
    >"$build/assimp/unpack.log" 2>&1; then
    cat "$build/assimp/unpack.log" >&2
    exit 1
  fi
  # Draco (glTF mesh compression) is left out, as in the Windows build.
  sed -i '/^find_package(draco CONFIG REQUIRED)$/d; /^target_link_libraries(assimp ${DRACO_LIBRARIES})$/d' \
    "$build/assimp/src/code/CMakeLists.txt"
  sed -i '/^find_package(draco   CONFIG REQUIRED)$/d' \
    "$build/assimp/src/cmake-modules/assimp-plain-config.cmake.in"
  CC=clang-14 CXX=clang++-14 cmake -S "$build/assimp/src" -B "$build/assimp-build" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="$flags -I/usr/include/utf8cpp" \
    -DCMAKE_CXX_FLAGS="$flags -I/usr/include/utf8cpp" -DCMAKE_C_FLAGS_RELEASE="" \
    -DCMAKE_CXX_FLAGS_RELEASE="" -DBUILD_SHARED_LIBS=OFF -DASSIMP_BUILD_ZLIB=OFF \
    -DASSIMP_BUILD_DRACO=OFF -DASSIMP_NO_EXPORT=ON -DASSIMP_BUILD_TESTS=OFF \
    -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_SAMPLES=OFF \
    -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_INJECT_DEBUG_POSTFIX=OFF \
    -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_OBJ_IMPORTER=ON \
    -DASSIMP_BUILD_FBX_IMPORTER=ON -DASSIMP_BUILD_GLTF_IMPORTER=ON \
    -DASSIMP_BUILD_COLLADA_IMPORTER=ON -DASSIMP_BUILD_PLY_IMPORTER=ON \
    >"$build/assimp-build.log"
  cmake --build "$build/assimp-build" -j"$(nproc)" >>"$build/assimp-build.log"
  cmake --install "$build/assimp-build" >>"$build/assimp-build.log"
fi

echo "== mesh fuzz target"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build/tool" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_WERROR=ON -DOSTREL_SANITIZE=ON -DOSTREL_FUZZ=ON -DBUILD_TESTING=OFF \
  -DOSTREL_BUILD_BENCH=OFF -Dassimp_DIR="$prefix/lib/cmake/assimp-5.2" >/dev/null
cmake --build "$build/tool" -j"$(nproc)" --target ostrel_mesh_fuzzer

mkdir -p "$build/corpus" "$build/artifacts"
log="$build/fuzz.log"
if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/fuzz/mesh/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/tool/fuzz/mesh/ostrel_mesh_fuzzer" -fork=1 -ignore_timeouts=1 \
  -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$build/artifacts/" "$@" "$build/corpus" fuzz/mesh/corpus >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "mesh fuzzing: FAILED, see $log and $build/artifacts/" >&2
  exit 1
fi
# The last status line: inputs run, coverage, corpus size.
echo "mesh fuzzing: no failure in $seconds s; $(grep '^#' "$log" | tail -n 1)"
