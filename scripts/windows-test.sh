#!/usr/bin/env bash
# Cross-compiles ostrel_wireframe.exe for 64-bit Windows with mingw-w64, runs the unit,
# mesh and end-to-end tests under Wine, then builds the Windows zip and runs the zipped .exe
# (scripts/package-test.sh --zip). The program is linked statically (it needs only
# KERNEL32.dll and msvcrt.dll) and is left at BUILD_DIR/ostrel_wireframe.exe, the zip in
# BUILD_DIR/package.
# Usage: scripts/windows-test.sh [BUILD_DIR]   (default: build-windows)
#
# Everything it makes stays inside BUILD_DIR: libpng and assimp (from Debian's source packages,
# with Debian's patches; assimp by scripts/windows-assimp.sh) and GoogleTest built for Windows
# in BUILD_DIR/deps, the Wine prefix in BUILD_DIR/wine. A second run reuses the libraries and
# the prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
mkdir -p "${1:-build-windows}"
build="$(cd "${1:-build-windows}" && pwd)"
jobs="$(nproc)"
toolchain="$source_dir/cmake/mingw-w64-x86_64.cmake"
deps="$build/deps"
wine64=/usr/lib/wine/wine64

bash scripts/ensure-packages.sh cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
  wine wine64 dpkg-dev libgtest-dev

cross_cmake() {  # cross_cmake SOURCE BUILD [OPTION...]: configure, build and install into deps
  local from="$1" to="$2"
  shift 2
  cmake -S "$from" -B "$to" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" "$@" >/dev/null
  cmake --build "$to" -j"$jobs" >/dev/null
  cmake --install "$to" >/dev/null
}


if [ ! -f "$deps/lib/libpng16.a" ]; then
  echo "== libpng 1.6 from Debian's source package"
  bash "$source_dir/scripts/ensure-deb-src.sh" libpng1.6
  rm -rf "$build/libpng" "$build/libpng-build"
  mkdir -p "$build/libpng"
  chown _apt "$build/libpng" 2>/dev/null || true  # lets apt download unprivileged
  # Named with its suite: the security suite may list a version the mirror does not carry.
  (cd "$build/libpng" && apt-get source -qq --download-only libpng1.6/bookworm)
  # apt has checked each file against the signed Sources index; dpkg-source would also check
  # the .dsc's own signature, which needs the Debian developers' keyring, and only warns
  # without it. Its output is shown only when the unpacking fails.
  if ! dpkg-source -x "$build"/libpng/libpng1.6_*.dsc "$build/libpng/src" \
    >"$build/libpng/unpack.log" 2>&1; then
    cat "$build/libpng/unpack.log" >&2
    exit 1
  fi
  cross_cmake "$build/libpng/src" "$build/libpng-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_USE_STATIC_LIBS=ON
fi

# assimp (the mesh importer), statically with only the importers the tool reads, and minizip:
# the script does nothing when they are already in deps.
bash "$source_dir/scripts/windows-assimp.sh" "$build"

if [ ! -f "$deps/lib/libgtest.a" ]; then
  echo "== GoogleTest from /usr/src/googletest"
  cross_cmake /usr/src/googletest "$build/gtest-build" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
fi

# Wine runs the tests, and already at build time: test discovery runs the test programs. Its
# server and background services start here, with their output sent away; started from
# ctest instead, they would hold ctest's pipes open and stall it.
export WINEPREFIX="$build/wine" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true  # a server already running for this prefix will do
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null || true' EXIT  # nothing lingers
WINEDLLOVERRIDES="mscoree,mshtml=" "$wine64" wineboot -i >/dev/null 2>&1

echo "== Windows build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$deps" -DOSTREL_WERROR=ON -DOSTREL_BUILD_BENCH=OFF \
  -DCMAKE_CROSSCOMPILING_EMULATOR="env;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all;$wine64" >/dev/null
cmake --build "$build" -j"$jobs"

# Statically linked: nothing but the DLLs every Windows has.
dlls="$(x86_64-w64-mingw32-objdump -p "$build/ostrel_wireframe.exe" |
  sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort | paste -sd ' ')"
echo "ostrel_wireframe.exe needs: $dlls"
if [ "$dlls" != "KERNEL32.dll msvcrt.dll" ]; then
  echo "ostrel_wireframe.exe must need only KERNEL32.dll and msvcrt.dll" >&2
  exit 1
fi

echo "== tests under Wine"
# Under load, Wine now and then fails to start a test program at all (it ends at once, before
# the program's first line of output): a test that fails is run once more, and fails the run
# only when it fails again.
ctest --test-dir "$build" --output-on-failure -j"$jobs" --repeat until-pass:2 \
  --output-junit "$build/junit.xml"

echo "== the Windows zip"
bash scripts/package-test.sh --zip "$build"
echo "Windows run: $SECONDS s"
