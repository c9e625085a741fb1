#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and sanitizers and runs each on its seed corpus
# for a share of the given seconds (default 20); any crash or sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -DTRIVOLANT_FUZZ=ON -DTRIVOLANT_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" >/dev/null
targets=(dropfile_fuzzer key_decoder_fuzzer)
cmake --build build-fuzz --target "${targets[@]}" -j "$(nproc)"
share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
for target in "${targets[@]}"; do
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus"' EXIT
  cp tests/fuzz/corpus/"$target"/* "$corpus"/
  # New inputs go to the scratch corpus; the checked-in seeds stay as they are.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/$target" -max_total_time="$share" -max_len=4096 -timeout=10 \
    -artifact_prefix="build-fuzz/$target-" "$corpus"
  rm -rf "$corpus"
  trap - EXIT
done
