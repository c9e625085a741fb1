#!/usr/bin/env bash
# Builds Trivolant and plays a local game on the bundled sample data in a scratch directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target trivolant trivolant-questions
scratch=scratch/play
mkdir -p "$scratch"
# The sample players give the sysop, who joins as the tenth, three places to challenge.
for f in TRM.DAT TRMg.DAT TRF.DAT TRFg.DAT trvl.hlp trivia.cfg players.dat; do
  [ -f "$scratch/$f" ] || cp "data/$f" "$scratch/$f"
done
[ -f "$scratch/questions.dat" ] || build/trivolant-questions build data/questions.txt "$scratch/questions.dat"
cd "$scratch"
exec ../../build/trivolant trivia.cfg LOCAL
