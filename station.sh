#!/usr/bin/env bash
# Builds the station and runs it on simulated instruments: the peers on
# pseudo-terminals (station-peers), the program in its window in the station
# folder's demo working folder.
set -euo pipefail
cd "$(dirname "$0")"
root_dir=$(pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "station.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set, nor QT_QPA_PLATFORM): the program needs a window." >&2
  exit 1
fi
scripts/ensure-packages
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
program=$root_dir/build/tessary/tessary
peers_program=$root_dir/build/sim/station_peers/station-peers
for p in "$program" "$peers_program"; do
  if [ ! -x "$p" ]; then
    echo "station.sh: $p is not built." >&2
    exit 1
  fi
done

# A private run folder for the peers' port map, transcripts and the emulated
# board's devices, whose folder "<run>/kdriver" must stay within 30 characters
# so that a device path fits a socket address.
run=""
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ]; then
  candidate=$XDG_RUNTIME_DIR/station/run-$$
  if [ "${#candidate}" -le 22 ]; then
    mkdir -p -m 0700 "$XDG_RUNTIME_DIR/station"
    run=$candidate
    mkdir -m 0700 "$run"
  fi
fi
if [ -z "$run" ]; then
  run=$(mktemp -d /tmp/stn-XXXXXX)
fi

peers_pid=""
cleanup() {
  if [ -n "$peers_pid" ]; then
    kill -TERM "$peers_pid" 2>/dev/null || true
    wait "$peers_pid" 2>/dev/null || true
    peers_pid=""
  fi
  exec 9>&- 2>/dev/null || true
  rm -rf -- "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The peers' standard input is a pipe this script holds: they also stop when
# the script goes away. Their messages (a peer that did not start, or one that
# ended while the program runs, and why) go to this script's standard error
# as they come.
fifo=$run/peers-input
mkfifo -m 0600 "$fifo"
"$peers_program" "$run" < "$fifo" > "$run/peers.out" &
peers_pid=$!
exec 9> "$fifo"
for _ in $(seq 1 200); do
  [ -e "$run/ready" ] && break
  if ! kill -0 "$peers_pid" 2>/dev/null; then
    echo "station.sh: the simulated instruments did not start." >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -e "$run/ready" ]; then
  echo "station.sh: the simulated instruments did not report ready in 10 s." >&2
  exit 1
fi

# The station folder's demo working folder, seeded without overwriting the
# operator's own files.
station_root=${STATION_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/station}
work=$station_root/demo
mkdir -p "$work"
cp -rn "$root_dir/tessary/demo/." "$work/" 2>/dev/null || true
picture=$root_dir/build/tessary/CIE1931ColorDiagram.bmp
[ -e "$work/CIE1931ColorDiagram.bmp" ] || cp "$picture" "$work/"

export STATION_SERIAL_PORTS=$run/serial-ports
export STATION_KDRIVER_DIR=$run/kdriver
cd "$work"
status=0
"$program" || status=$?
exit "$status"
