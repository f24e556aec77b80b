#!/usr/bin/env bash
# station-peers killed with SIGKILL leaves none of its peers running, the
# emulated board and the camera accessory among them.
set -euo pipefail
program=$1
run=$(mktemp -d)
trap 'rm -rf -- "$run"' EXIT
"$program" --time-scale 20 "$run" < /dev/zero > /dev/null &
pid=$!
for _ in $(seq 1 200); do
  [ -e "$run/ready" ] && break
  sleep 0.05
done
[ -e "$run/ready" ] || { echo "station-peers never got ready"; kill -9 "$pid"; exit 1; }
children=$(ps -o pid= --ppid "$pid" | tr -d ' ')
count=$(echo "$children" | grep -c . || true)
[ "$count" -eq 6 ] || { echo "expected 6 peers, found $count"; kill -9 "$pid"; exit 1; }
grep -q "^COM5=/dev/pts/" "$run/serial-ports" || { echo "no camera accessory on COM5:"; cat "$run/serial-ports"; kill -9 "$pid"; exit 1; }
[ -e "$run/camera_accessory.log" ] || { echo "no transcript of the camera accessory"; kill -9 "$pid"; exit 1; }
socket="$run/kdriver/usb/1.sock"
[ -S "$socket" ] || { echo "the board published no USB interface at $socket"; kill -9 "$pid"; exit 1; }
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
for _ in $(seq 1 100); do
  left=""
  for c in $children; do
    if kill -0 "$c" 2>/dev/null && [ "$(ps -o stat= -p "$c" | cut -c1)" != Z ]; then left="$left $c"; fi
  done
  [ -z "$left" ] && exit 0
  sleep 0.05
done
echo "peers still running:$left"
exit 1
