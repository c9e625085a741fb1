#!/usr/bin/env bash
# Builds everything and runs every test: once plainly, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the fuzz targets for a bounded time; between the two the
# install and the Debian package are checked.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# The install into a staging folder, the installed door played there, and the Debian package.
bash scripts/package-check.sh build
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTRIVOLANT_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
bash scripts/fuzz.sh 20
