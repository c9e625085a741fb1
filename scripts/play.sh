#!/usr/bin/env bash
# Builds Trivolant and plays a local game on the bundled sample data in a scratch directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target trivolant trivolant-questions
scratch=scratch/play
mkdir -p "$scratch"
cp -n data/TRM.DAT data/TRMg.DAT data/TRF.DAT data/TRFg.DAT data/trvl.hlp data/trivia.cfg "$scratch"/ 2>/dev/null || true
[ -f "$scratch/questions.dat" ] || build/trivolant-questions build data/questions.txt "$scratch/questions.dat"
cd "$scratch"
exec ../../build/trivolant trivia.cfg LOCAL
