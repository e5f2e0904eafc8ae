#!/usr/bin/env bash
# Cross-builds assimp (the mesh importer) as a static library for 64-bit Windows with mingw-w64,
# from Debian's source package with Debian's patches, and installs it into BUILD_DIR/deps where
# scripts/windows-test.sh's other Windows libraries live (pass that prefix to CMake as
# -DCMAKE_FIND_ROOT_PATH). Only the OBJ, FBX, glTF, COLLADA and PLY importers are built, and no
# exporter. A second run finds the library there and does nothing.
# Usage: scripts/windows-assimp.sh BUILD_DIR
#
# Debian's source leaves out the libraries that assimp bundles; their Windows builds come from
# Debian too: zlib from libz-mingw-w64-dev, minizip built here from Debian's zlib source, the
# utf8cpp and stb headers from libutfcpp-dev and libstb-dev (headers only: nothing to compile).
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
source_dir="$PWD"
mkdir -p "$1"
build="$(cd "$1" && pwd)"
deps="$build/deps"
jobs="$(nproc)"
toolchain="$source_dir/cmake/mingw-w64-x86_64.cmake"
triple=x86_64-w64-mingw32

if [ -f "$deps/lib/libassimp.a" ] && [ -d "$deps/lib/cmake/assimp-5.2" ]; then
  echo "== assimp for Windows already in $deps"
  exit 0
fi

bash scripts/ensure-packages.sh cmake make pkg-config g++-mingw-w64-x86-64-posix \
  libz-mingw-w64-dev dpkg-dev libutfcpp-dev libstb-dev


# fetch_source PACKAGE DIR: Debian's source package, unpacked with its patches into DIR/src.
fetch_source() {
  local package="$1" into="$2"
  rm -rf "$into"
  mkdir -p "$into"
  chown _apt "$into" 2>/dev/null || true  # lets apt download unprivileged
  # Named with its suite: the security suite may list a version the mirror does not carry.
  (cd "$into" && apt-get source -qq --download-only "$package/bookworm")
  # apt has checked each file against the signed Sources index; dpkg-source would also check
  # the .dsc's own signature, which needs the Debian developers' keyring, and only warns
  # without it. Its output is shown only when the unpacking fails.
  if ! dpkg-source -x "$into"/"${package}"_*.dsc "$into/src" >"$into/unpack.log" 2>&1; then
    cat "$into/unpack.log" >&2
    exit 1
  fi
}

bash "$source_dir/scripts/ensure-deb-src.sh" assimp
mkdir -p "$deps/include" "$deps/lib/pkgconfig"

echo "== minizip from Debian's zlib source"
fetch_source zlib "$build/zlib"
minizip="$build/zlib/src/contrib/minizip"
rm -rf "$build/minizip-build"
mkdir -p "$build/minizip-build" "$deps/include/minizip"
for unit in ioapi unzip; do
  "$triple-gcc-posix" -O2 -c "$minizip/$unit.c" -o "$build/minizip-build/$unit.o"
done
"$triple-ar" rcs "$deps/lib/libminizip.a" "$build/minizip-build/ioapi.o" \
  "$build/minizip-build/unzip.o"
cp "$minizip/ioapi.h" "$minizip/unzip.h" "$deps/include/minizip/"
# assimp asks pkg-config for minizip; zlib comes with the mingw-w64 tree.
cat >"$deps/lib/pkgconfig/minizip.pc" <<EOF
prefix=$deps
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: minizip
Description: zip archive reading, from zlib's contrib folder
Version: 1.2.13
Libs: -L\${libdir} -lminizip -lz
Cflags: -I\${includedir}/minizip
EOF

echo "== utf8cpp and stb headers from Debian's packages"
cp -r /usr/include/utf8cpp/. "$deps/include/"
mkdir -p "$deps/include/stb"
cp /usr/include/stb/stb_image.h "$deps/include/stb/"

echo "== assimp from Debian's source package"
fetch_source assimp "$build/assimp"
# Debian links its own build with the system's Draco (glTF mesh compression), which has no
# Windows build here: leave it out, as ASSIMP_BUILD_DRACO=OFF already does for the sources.
sed -i '/^find_package(draco CONFIG REQUIRED)$/d; /^target_link_libraries(assimp ${DRACO_LIBRARIES})$/d' \
  "$build/assimp/src/code/CMakeLists.txt"
sed -i '/^find_package(draco   CONFIG REQUIRED)$/d' \
  "$build/assimp/src/cmake-modules/assimp-plain-config.cmake.in"
rm -rf "$build/assimp-build"
# Only our prefix's pkg-config files: none of the build machine's libraries may be found.
# Optimised at -O2, as Debian builds its own assimp: -O3 takes far longer to compile the
# importers' templates for no speed that reading a file shows. Only the five importers are on
# (ASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF), with no exporter, tool, test or sample: about a
# hundred files, a few minutes on two cores where everything took a quarter of an hour.
PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" PKG_CONFIG_PATH="" \
  cmake -S "$build/assimp/src" -B "$build/assimp-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_FIND_ROOT_PATH="$deps" \
  -DCMAKE_CXX_FLAGS="-I$deps/include" -DCMAKE_C_FLAGS="-I$deps/include" \
  -DBUILD_SHARED_LIBS=OFF -DASSIMP_BUILD_ZLIB=OFF \
  -DASSIMP_BUILD_DRACO=OFF -DASSIMP_NO_EXPORT=ON -DASSIMP_BUILD_TESTS=OFF \
  -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_SAMPLES=OFF -DASSIMP_WARNINGS_AS_ERRORS=OFF \
  -DASSIMP_INSTALL_PDB=OFF -DASSIMP_INJECT_DEBUG_POSTFIX=OFF \
  -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_OBJ_IMPORTER=ON \
  -DASSIMP_BUILD_FBX_IMPORTER=ON -DASSIMP_BUILD_GLTF_IMPORTER=ON \
  -DASSIMP_BUILD_COLLADA_IMPORTER=ON -DASSIMP_BUILD_PLY_IMPORTER=ON >"$build/assimp-build.log"
cmake --build "$build/assimp-build" -j"$jobs" >>"$build/assimp-build.log"
cmake --install "$build/assimp-build" >>"$build/assimp-build.log"
# The exported target names minizip bare (-lminizip, found only with -L): name the file.
sed -i 's|;minizip;z"|;${_IMPORT_PREFIX}/lib/libminizip.a;z"|' \
  "$deps/lib/cmake/assimp-5.2/assimpTargets.cmake"
echo "== assimp for Windows installed in $deps in $SECONDS s"
