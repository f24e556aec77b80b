#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-packages
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
set +e
ctest --test-dir build --output-on-failure -j "$jobs" 2>&1 | tee build/ctest.log
rc=${PIPESTATUS[0]}
set -e
# End with CTest's own summary line, whatever it printed after it.
grep -E '^[0-9]+% tests passed' build/ctest.log | tail -n 1
exit "$rc"
