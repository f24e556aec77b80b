#!/usr/bin/env bash
# A peer that dies while the station runs is reported with how it ended; the
# others go on and the port map stays (the dead peer's device is gone, so its
# port fails to open) until standard input closes.
set -euo pipefail
program=$1
run=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true; rm -rf -- "$run"' EXIT
mkfifo "$run/input"
"$program" --time-scale 20 "$run" < "$run/input" > /dev/null 2> "$run/err" &
pid=$!
exec 9> "$run/input"
for _ in $(seq 1 200); do
  [ -e "$run/ready" ] && break
  sleep 0.05
done
[ -e "$run/ready" ] || { echo "station-peers never got ready"; exit 1; }
indexer=""
for c in $(ps -o pid= --ppid "$pid"); do
  case "$(ps -o args= -p "$c")" in */indexer\ *) indexer=$c ;; esac
done
[ -n "$indexer" ] || { echo "no indexer peer among the children"; exit 1; }
device=$(sed -n 's/^COM1=//p' "$run/serial-ports")
[ -e "$device" ] || { echo "COM1 maps to $device, which does not exist"; exit 1; }
kill -9 "$indexer"
for _ in $(seq 1 100); do
  grep -q "the indexer peer ended" "$run/err" && break
  sleep 0.05
done
grep -q "the indexer peer ended (killed by signal 9" "$run/err" || { echo "no message naming the indexer:"; cat "$run/err"; exit 1; }
kill -0 "$pid" || { echo "station-peers stopped"; exit 1; }
[ -e "$run/serial-ports" ] || { echo "the port map went away"; exit 1; }
grep -q "^COM1=$device\$" "$run/serial-ports" || { echo "the port map changed"; exit 1; }
for _ in $(seq 1 100); do
  [ ! -e "$device" ] && break
  sleep 0.05
done
[ ! -e "$device" ] || { echo "the dead indexer's device $device is still there"; exit 1; }
# The end of standard input ends the run, with the failure in its status.
exec 9>&-
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 1 ] || { echo "station-peers ended with $status"; exit 1; }
[ ! -e "$run/serial-ports" ] || { echo "it left its port map"; exit 1; }
