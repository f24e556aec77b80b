#!/usr/bin/env bash
# A peer that cannot start makes station-peers fail naming it: here the board,
# whose run-time folder is taken by a plain file. Nothing of the run is left
# but what was there before.
set -euo pipefail
program=$1
run=$(mktemp -d)
trap 'rm -rf -- "$run"' EXIT
echo "not a folder" > "$run/kdriver"
status=0
"$program" --time-scale 20 "$run" < /dev/null > "$run/out" 2> "$run/err" || status=$?
[ "$status" -ne 0 ] || { echo "station-peers succeeded"; exit 1; }
grep -q "the board peer did not start" "$run/err" || { echo "no message naming the board:"; cat "$run/err"; exit 1; }
[ ! -e "$run/ready" ] || { echo "it reported ready"; exit 1; }
[ ! -e "$run/serial-ports" ] || { echo "it left its port map"; exit 1; }
[ "$(cat "$run/kdriver")" = "not a folder" ] || { echo "it changed the file it did not make"; exit 1; }
