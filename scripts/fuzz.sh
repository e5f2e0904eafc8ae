#!/usr/bin/env bash
# Builds the libFuzzer target with clang 14, AddressSanitizer and UndefinedBehaviorSanitizer,
# and fuzzes the whole conversion for SECONDS (default 60), starting from the checked-in corpus.
# New inputs go to a working corpus inside the build folder, never into the repository; a crash
# or a mismatch stops the run with a non-zero status and leaves its input in
# build-fuzz/artifacts/ (turn it into a file under tests/regressions/). Prints one line at the
# end: how many inputs ran, and how many were new.
# Usage: scripts/fuzz.sh [SECONDS] [more libFuzzer options...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
bash scripts/ensure-packages.sh cmake make clang-14 libclang-rt-14-dev libpng-dev

build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_WERROR=ON -DOSTREL_SANITIZE=ON -DOSTREL_FUZZ=ON -DBUILD_TESTING=OFF \
  -DOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target ostrel_fuzzer
mkdir -p "$build/corpus" "$build/artifacts"
# libFuzzer reports every new input; that goes to a log, and one line sums the run up. On a
# failure the end of the log, with the failing input's name, is shown.
log="$build/fuzz.log"
if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/ostrel_fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$@" \
  "$build/corpus" fuzz/corpus tests/regressions >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "fuzzing: FAILED, see $log and $build/artifacts/" >&2
  exit 1
fi
stat() { sed -n "s/^stat::$1: *//p" "$log"; }
echo "fuzzing: $(stat number_of_executed_units) runs in $seconds s," \
  "$(stat new_units_added) new inputs, peak $(stat peak_rss_mb) MB, no failure"
