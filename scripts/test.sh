#!/usr/bin/env bash
# Builds everything and runs every test twice: an optimised build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors in both. After the
# optimised build the Debian package is built, linted, installed, run and removed
# (scripts/package-test.sh). Then the band rendering, which draws on a second thread, directory
# mode, which converts several layouts at once, the texture cache that their workers share, and
# the gap search shared among walkers run once more under ThreadSanitizer;
# the whole conversion is fuzzed for a minute (scripts/fuzz.sh); and the Windows build is made
# and tested under Wine (scripts/windows-test.sh). Both sanitized builds replay the fuzz corpora
# and tests/regressions/ through CTest. The last line sums up what passed, failed and was
# skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
# rsvg-convert and python3 check the SVG output against a real renderer and XML parser;
# python3-pil decodes textures independently; groff, mandoc and the three shells check the
# manual page and the completions; lintian and man-db check the Debian package.
bash scripts/ensure-packages.sh cmake make g++ libpng-dev libgtest-dev libbenchmark-dev \
  librsvg2-bin python3 python3-pil libassimp-dev assimp-testmodels libstb-dev groff mandoc \
  man-db bash-completion zsh fish lintian dpkg-dev
jobs="$(nproc)"
start=$SECONDS

echo "== optimised build"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DOSTREL_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs" --output-junit "$PWD/build-test/junit.xml"

echo "== Debian package: built, linted, installed, run and removed"
bash scripts/package-test.sh build-test >build-test/package-stage.log 2>&1 ||
  { cat build-test/package-stage.log >&2; exit 1; }
packaging="$(tail -n 1 build-test/package-stage.log)"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_WERROR=ON \
  -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" \
  --output-junit "$PWD/build-sanitize/junit.xml"

echo "== ThreadSanitizer build: band rendering ahead, folders converted in parallel, the texture cache, the shared gap search"
cmake -S . -B build-thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_WERROR=ON \
  -DOSTREL_SANITIZE_THREAD=ON -DOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build build-thread -j"$jobs" --target ostrel_tests ostrel_e2e_tests ostrel_analysis_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-thread --output-on-failure -j"$jobs" \
  -R "WireframeRendering|Parallel|Directory|ManyFiles|TextureCache|SameAtAnyNumberOfThreads|DryRun" --output-junit "$PWD/build-thread/junit.xml"

echo "== Fuzzing the whole conversion for 60 seconds (clang, ASan + UBSan)"
bash scripts/fuzz.sh 60 | tee fuzz-stage.log
fuzzing="$(tail -n 1 fuzz-stage.log)"

echo "== Windows build under Wine"
bash scripts/windows-test.sh build-windows

bash scripts/test-summary.sh optimised="$PWD/build-test/junit.xml" \
  sanitized="$PWD/build-sanitize/junit.xml" thread="$PWD/build-thread/junit.xml" \
  Windows="$PWD/build-windows/junit.xml" -- "$fuzzing; $packaging; $((SECONDS - start)) s in all"
