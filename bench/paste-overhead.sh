#!/usr/bin/env bash
# Benchmark: the time paste_text takes beyond its specified pauses, pasting into the tests' GTK target on a
# private Xvfb display with openbox. Usage: bench/paste-overhead.sh [build folder, default build/]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for binary in bench-paste-overhead murmelo-paste-target; do
  [ -x "$build/host/$binary" ] || { echo "paste-overhead: build $build/host/$binary first"; exit 1; }
done

source bench/lib/private-display.sh
start_private_display
NO_AT_BRIDGE=1 "$build/host/murmelo-paste-target" >/dev/null &
started+=($!)
for _ in $(seq 100); do xdotool search --name '^Paste target$' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool windowactivate --sync "$(xdotool search --name '^Paste target$' | head -n1)"
"$build/host/bench-paste-overhead"
