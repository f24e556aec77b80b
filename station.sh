#!/usr/bin/env bash
# Builds the station and starts its program. No simulated instruments are
# started yet: the program finds none on its ports until they are.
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
# The program's window needs a desktop; without one it ends at once.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: the station program needs a desktop session (DISPLAY or WAYLAND_DISPLAY)." >&2
  exit 1
fi
# The program keeps its settings and state files in its working folder.
cd "$(dirname "$program")"
exec ./tessary "$@"
