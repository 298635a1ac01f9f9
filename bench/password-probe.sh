#!/usr/bin/env bash
# Benchmark: the password guard's answer time with many accessible applications on the desktop. Starts a private
# Xvfb display with openbox and a D-Bus session (its accessibility bus), 20 GTK applications (the tests' paste
# target), focuses a password entry in the last one, and asks the password worker 200 times.
# Usage: bench/password-probe.sh [build folder, default build/] [number of applications, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
apps=${2:-20}
for binary in bench-password-probe murmelo-paste-target; do
  [ -x "$build/host/$binary" ] || { echo "password-probe: build $build/host/$binary first"; exit 1; }
done
if [ -z "${MURMELO_BENCH_SESSION:-}" ]; then
  export MURMELO_BENCH_SESSION=1
  exec dbus-run-session -- "$0" "$build" "$apps"
fi

source bench/lib/private-display.sh
start_private_display
for i in $(seq "$apps"); do
  if [ "$i" = "$apps" ]; then args=(--password --title "Bench $i"); else args=(--title "Bench $i"); fi
  "$build/host/murmelo-paste-target" "${args[@]}" >/dev/null 2>&1 &
  started+=($!)
done
for _ in $(seq 300); do
  [ "$(xdotool search --name '^Bench [0-9]+$' 2>/dev/null | wc -l)" -ge "$apps" ] && break
  sleep 0.1
done
xdotool windowactivate --sync "$(xdotool search --name "^Bench $apps\$" | head -n1)"
echo "password-probe: $(xdotool search --name '^Bench [0-9]+$' | wc -l) accessible applications, a password entry in front"
"$build/host/bench-password-probe" 200
