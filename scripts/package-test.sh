#!/usr/bin/env bash
# Builds the packages from a Release build folder and tests them as a user meets them.
#
# scripts/package-test.sh BUILD_DIR: the Debian package (cpack -G DEB): its control fields and
# file list, lintian, installation with apt-get, the installed tool's version, manual page and
# completions, a conversion of the bundled example, and removal. Run as root: it installs and
# removes the package; one left installed by an earlier run is removed first.
#
# scripts/package-test.sh --zip BUILD_DIR: the Windows zip (cpack -G ZIP) from a mingw-w64
# build folder: its file list and notices, the .exe's DLLs, and the zipped .exe run under Wine
# on the bundled example. Wine uses $WINEPREFIX when set (scripts/windows-test.sh sets it), or
# a prefix of its own in BUILD_DIR/wine.
#
# The packages are written to BUILD_DIR/package. Prints one line per check and ends with a
# count; the status is 1 when any check failed, 2 when the arguments are wrong.
set -uo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
mode=deb
if [ "${1:-}" = --zip ]; then
  mode=zip
  shift
fi
if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
  echo "usage: scripts/package-test.sh [--zip] BUILD_DIR (a configured Release build folder)" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
package=ostrel-wireframe
tool=/usr/bin/ostrel_wireframe

if [ "$mode" = zip ]; then
  bash scripts/ensure-packages.sh cmake unzip binutils-mingw-w64-x86-64 wine wine64 || exit 2
else
  bash scripts/ensure-packages.sh cmake dpkg-dev lintian man-db binutils gzip || exit 2
fi

passed=0
failed=0
check() {  # check NAME COMMAND...: runs COMMAND, prints one line for it
  local name="$1" output
  shift
  if output="$("$@" 2>&1)"; then
    echo "ok   $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    [ -n "$output" ] && printf '%s\n' "$output" | sed 's/^/     /'
    failed=$((failed + 1))
  fi
}
same_text() {  # same_text EXPECTED ACTUAL: equal, or both shown
  [ "$1" = "$2" ] && return 0
  echo "expected: $1"
  echo "found:    $2"
  return 1
}
finish() {
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# The version as the project states it, in one place.
version="$(sed -n 's/^project(ostrel_wireframe VERSION \([0-9.]*\).*/\1/p' \
  "$source_dir/CMakeLists.txt")"
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
check "build folder is a Release build" same_text Release "$build_type"

is_png() {  # is_png FILE: a PNG's signature, then its IHDR chunk
  [ "$(head -c 16 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = \
    89504e470d0a1a0a0000000d49484452 ] || { echo "no PNG at $1"; return 1; }
}

if [ "$mode" = zip ]; then
  check "build the tool" cmake --build "$build" --target ostrel_package_inputs -j2
  rm -rf "$build/package"
  check "cpack -G ZIP" cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$build/package"
  top="$package-$version-win64"
  zip="$build/package/$top.zip"
  if [ ! -f "$zip" ]; then
    echo "FAIL no $top.zip in $build/package"
    failed=$((failed + 1))
    finish
  fi
  echo "     $zip"
  zip_list_matches() {
    diff <(printf '%s\n' "$top/LICENSE.txt" "$top/NOTICES.txt" "$top/README.md" "$top/bin/" \
      "$top/bin/ostrel_wireframe.exe" | LC_ALL=C sort) \
      <(unzip -Z1 "$zip" | LC_ALL=C sort)
  }
  check "file list" zip_list_matches
  unpacked="$build/package/unpacked"
  rm -rf "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  exe="$unpacked/$top/bin/ostrel_wireframe.exe"
  notices_name_every_library() {
    local name missing=0
    for name in libpng zlib minizip assimp stb mingw-w64 winpthreads; do
      grep -qi "$name" "$unpacked/$top/NOTICES.txt" || { echo "no $name"; missing=1; }
    done
    return "$missing"
  }
  check "NOTICES.txt names every library linked in" notices_name_every_library
  check "the .exe needs only the DLLs every Windows has" same_text "KERNEL32.dll msvcrt.dll" \
    "$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort |
      paste -sd ' ')"

  wine64=/usr/lib/wine/wine64
  own_prefix=no
  if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$build/wine"
    own_prefix=yes
    mkdir -p "$WINEPREFIX"
    WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all "$wine64" wineboot -i >/dev/null 2>&1
  fi
  export WINEDEBUG=-all
  check "the zipped .exe --version under Wine" same_text \
    "Ostrel Wireframe Generator v$version" "$("$wine64" "$exe" --version 2>&1 | tr -d '\r')"
  zipped_exe_converts_example() {
    local tmp status=0
    tmp="$(mktemp -d)"
    cp "$source_dir/examples/wing.dds.csv" "$tmp/"
    (cd "$tmp" && "$wine64" "$exe" wing.dds.csv) || status=1
    is_png "$tmp/wing.dds.png" || status=1
    rm -rf "$tmp"
    return "$status"
  }
  check "the zipped .exe converts examples/wing.dds.csv under Wine" zipped_exe_converts_example
  if [ "$own_prefix" = yes ]; then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
  fi
  finish
fi

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
  dpkg -r "$package" >/dev/null
fi

# --- Build --------------------------------------------------------------------------------
# The tool and whatever the package carries besides it (manual page, completions).
check "build the tool and the package inputs" \
  cmake --build "$build" --target ostrel_package_inputs -j2
contents="$build/packaging/package-contents.env"
manpage=NO
completions=NO
if [ -f "$contents" ]; then
  manpage="$(sed -n 's/^manpage=//p' "$contents")"
  completions="$(sed -n 's/^completions=//p' "$contents")"
fi
if [ "$completions" = YES ]; then
  bash scripts/ensure-packages.sh bash-completion zsh fish || exit 2
fi
rm -rf "$build/package"

# A plain installation, into a staging prefix.
installed_files_match() {
  local staging="$build/package/staging"
  cmake --install "$build" --prefix "$staging" >/dev/null || return 1
  diff <({
    printf '%s\n' bin/ostrel_wireframe share/doc/$package/LICENSE share/doc/$package/README.md
    if [ "$manpage" = YES ]; then
      echo share/man/man1/ostrel_wireframe.1
    fi
    if [ "$completions" = YES ]; then
      printf '%s\n' share/bash-completion/completions/ostrel_wireframe \
        share/fish/vendor_completions.d/ostrel_wireframe.fish \
        share/zsh/site-functions/_ostrel_wireframe
    fi
  } | LC_ALL=C sort) <(cd "$staging" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}
check "cmake --install: file list" installed_files_match

check "cpack -G DEB" cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/package"
deb="$build/package/${package}_${version}_amd64.deb"
if [ ! -f "$deb" ]; then
  echo "FAIL no ${package}_${version}_amd64.deb in $build/package:"
  ls "$build/package" | sed 's/^/     /'
  failed=$((failed + 1))
  finish
fi
echo "     $deb"

# --- The package as built -------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
check "Package: $package" same_text "$package" "$(field Package)"
check "Version: $version" same_text "$version" "$(field Version)"
check "Architecture: amd64" same_text amd64 "$(field Architecture)"
check "Section: graphics" same_text graphics "$(field Section)"
check "Maintainer: a name and an address" \
  grep -Eq '^[^<>]+ <[^@<>]+@[^@<>]+>$' <<<"$(field Maintainer)"
check "Description: a summary and a long description" \
  test "$(field Description | sed -n '2,$p' | wc -l)" -ge 2

# Every shared library the binary needs is a dependency, through the package that ships it.
unpacked="$build/package/unpacked"
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
depends_cover_needed() {
  local names soname owner missing=0
  names="$(field Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')"
  for soname in $(readelf -d "$unpacked/usr/bin/ostrel_wireframe" |
    sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    owner="$(dpkg -S "*x86_64-linux-gnu/$soname" 2>/dev/null | head -n 1 | cut -d: -f1)"
    if [ -z "$owner" ] || ! grep -Fxq "$owner" <<<"$names"; then
      echo "$soname (package ${owner:-unknown}) is not in Depends: $(field Depends)"
      missing=1
    fi
  done
  return "$missing"
}
check "Depends covers every library the binary needs" depends_cover_needed
check "Depends has libpng16-16" grep -q 'libpng16-16' <<<"$(field Depends)"
if readelf -d "$unpacked/usr/bin/ostrel_wireframe" | grep -q 'libassimp'; then
  check "Depends has libassimp5" grep -q 'libassimp5' <<<"$(field Depends)"
fi
check "binary is stripped" \
  bash -c "! readelf -S '$unpacked/usr/bin/ostrel_wireframe' | grep -q '\.symtab'"

expected_files() {
  printf '%s\n' ./usr/ ./usr/bin/ ./usr/bin/ostrel_wireframe ./usr/share/ ./usr/share/doc/ \
    "./usr/share/doc/$package/" "./usr/share/doc/$package/README.md" \
    "./usr/share/doc/$package/changelog.gz" "./usr/share/doc/$package/copyright"
  if [ "$manpage" = YES ]; then
    printf '%s\n' ./usr/share/man/ ./usr/share/man/man1/ \
      ./usr/share/man/man1/ostrel_wireframe.1.gz
  fi
  if [ "$completions" = YES ]; then
    printf '%s\n' ./usr/share/bash-completion/ ./usr/share/bash-completion/completions/ \
      ./usr/share/bash-completion/completions/ostrel_wireframe \
      ./usr/share/fish/ ./usr/share/fish/vendor_completions.d/ \
      ./usr/share/fish/vendor_completions.d/ostrel_wireframe.fish \
      ./usr/share/zsh/ ./usr/share/zsh/vendor-completions/ \
      ./usr/share/zsh/vendor-completions/_ostrel_wireframe
  fi
}
file_list_matches() {
  diff <(expected_files | LC_ALL=C sort) \
    <(dpkg-deb -c "$deb" | awk '{print $6}' | LC_ALL=C sort)
}
check "file list (manual page: $manpage, completions: $completions)" file_list_matches
modes_are_plain() {  # directories 755, files 644, the binary 755, everything root's
  dpkg-deb -c "$deb" | awk -v program=./usr/bin/ostrel_wireframe '
    $2 != "root/root" { print "owner " $2 ": " $6; bad = 1 }
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1 " " $6; bad = 1 }
    $1 ~ /^-/ && $6 != program && $1 != "-rw-r--r--" { print $1 " " $6; bad = 1 }
    $6 == program && $1 != "-rwxr-xr-x" { print $1 " " $6; bad = 1 }
    END { exit bad }'
}
check "owners and permissions" modes_are_plain
doc="$unpacked/usr/share/doc/$package"
copyright_names_every_library() {
  local format=https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
  same_text "Format: $format" "$(head -n 1 "$doc/copyright")" || return 1
  local name missing=0
  for name in "License: Expat" libpng zlib minizip "Open Asset Import Library" stb_image; do
    grep -q "$name" "$doc/copyright" || { echo "no $name"; missing=1; }
  done
  return "$missing"
}
check "copyright is machine-readable and names every library" copyright_names_every_library
gzipped_reproducibly() {  # gzipped_reproducibly FILE: intact, no time stamp, no file name
  gzip -t "$1" || return 1
  # The header's flags (byte 3) and modification time (bytes 4 to 7).
  same_text "0 0" "$(od -An -tu1 -j3 -N1 "$1" | tr -d ' ') $(od -An -tu4 -j4 -N4 "$1" | tr -d ' ')"
}
changelog_is_current() {
  gzipped_reproducibly "$doc/changelog.gz" || return 1
  gunzip -c "$doc/changelog.gz" >"$build/package/changelog"
  same_text "$version" "$(dpkg-parsechangelog -l "$build/package/changelog" -S Version)"
}
check "changelog.gz: gzip without a time stamp, newest entry $version" changelog_is_current
if [ "$manpage" = YES ]; then
  check "manual page is gzipped without a time stamp" \
    gzipped_reproducibly "$unpacked/usr/share/man/man1/ostrel_wireframe.1.gz"
fi

# lintian's errors fail the check; its warnings and notes are shown.
lintian_log="$build/package/lintian.log"
lintian_finds_no_error() {
  local status=0
  lintian --fail-on error --info --display-level '>=info' "$deb" >"$lintian_log" 2>&1 || status=$?
  grep '^E: ' "$lintian_log"
  return "$status"
}
check "lintian: no error" lintian_finds_no_error
grep -E '^(W|I): ' "$lintian_log" | sed 's/^/     lintian /'

# --- Installed ------------------------------------------------------------------------------
# Local paths in apt-get start with ./ or /. A system that keeps manual pages and documents out
# of packages (dpkg path-exclude, as container images do) still gets this package's.
install_package() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    -o DPkg::Options::=--path-include=/usr/share/man/man1/ostrel_wireframe.1.gz \
    -o DPkg::Options::="--path-include=/usr/share/doc/$package/*" "$deb"
}
check "apt-get install ./${package}_${version}_amd64.deb" install_package
check "dpkg --verify: installed files as packed" dpkg --verify "$package"
check "$tool --version" same_text "Ostrel Wireframe Generator v$version" \
  "$("$tool" --version 2>&1)"
if [ "$manpage" = YES ]; then
  check "man -w ostrel_wireframe" same_text /usr/share/man/man1/ostrel_wireframe.1.gz \
    "$(man -w ostrel_wireframe 2>&1)"
fi
if [ "$completions" = YES ]; then
  # Each shell finds the completion where it looks by itself, without being told the path.
  check "bash-completion loads the completion on demand" bash -c '
    source /usr/share/bash-completion/bash_completion &&
    __load_completion ostrel_wireframe && complete -p ostrel_wireframe'
  check "zsh's function path holds the completion" \
    zsh -fc 'found=( ${^fpath}/_ostrel_wireframe(N) ); (( ${#found} ))'
  check "fish completes the option words" \
    bash -c 'fish -c "complete -C\"ostrel_wireframe -s\"" | grep -q "^-ss"'
fi

converts_example() {
  local tmp status=0
  tmp="$(mktemp -d)"
  cp "$source_dir/examples/wing.dds.csv" "$tmp/"
  (cd "$tmp" && "$tool" wing.dds.csv) || status=1
  is_png "$tmp/wing.dds.png" || status=1
  rm -rf "$tmp"
  return "$status"
}
check "the installed tool converts examples/wing.dds.csv to a PNG" converts_example

# --- Removed --------------------------------------------------------------------------------
check "dpkg -r $package" dpkg -r "$package"
check "the binary is gone" test ! -e "$tool"
check "the package's documents are gone" test ! -e "/usr/share/doc/$package/README.md"
finish
