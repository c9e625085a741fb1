#!/usr/bin/env bash
# Builds Trivolant and plays a local game on the bundled sample data in a scratch directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target trivolant trivolant-questions trivolant-players
scratch=scratch/play
mkdir -p "$scratch"
# The sample players give the sysop, who joins as the tenth, three places to challenge.
[ -f "$scratch/players.dat" ] || cp data/players.dat "$scratch/players.dat"
# The rest as a sysop sets up a play directory (nothing already there is overwritten).
build/trivolant-setup --no-categories "$scratch" >/dev/null
cd "$scratch"
exec ../../build/trivolant trivia.cfg LOCAL
