#!/usr/bin/env bash
# Benchmark: the portal paste of a Wayland desktop (RemoteDesktop keysyms, the Clipboard portal's offer and read)
# beyond paste_text's pauses, with the session kept open and with a session opened for each paste, against the
# stand-in portal (tests/shared/stand_in_portal.py) on a private session bus. Compare with bench/paste-overhead.sh
# (the X11 path). Usage: bench/portal-paste-overhead.sh [build folder, default build/]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/host/bench-portal-paste-overhead" ] || { echo "portal-paste-overhead: build $build/host/bench-portal-paste-overhead first"; exit 1; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dbus-run-session -- bash -c '
  set -eu
  work=$1 build=$2
  mkfifo "$work/commands"
  /usr/bin/python3 tests/shared/stand_in_portal.py <"$work/commands" >"$work/journal" &
  portal=$!
  exec 7>"$work/commands"  # the stand-in runs until its input ends
  for _ in $(seq 100); do grep -q "\"ready\"" "$work/journal" && break; sleep 0.1; done
  "$build/host/bench-portal-paste-overhead"
  exec 7>&-
  wait "$portal"
' bench "$work" "$build"
