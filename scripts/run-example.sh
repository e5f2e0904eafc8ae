#!/usr/bin/env bash
# Builds ostrel_wireframe and draws the bundled example: examples/wing.dds.csv -> examples/wing.dds.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh cmake make g++ libpng-dev
cmake -S . -B build -DBUILD_TESTING=OFF -DOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
cd examples
../build/ostrel_wireframe -ss 4 wing.dds.csv
