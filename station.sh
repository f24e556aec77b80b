#!/usr/bin/env bash
# Builds the station and starts it in demo mode (simulated instruments).
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
program=build/tessary/tessary
if [ ! -x "$program" ]; then
  echo "The station program ($program) is not built yet: so far the libraries and their tests exist." >&2
  exit 1
fi
exec "$program" --demo "$@"
