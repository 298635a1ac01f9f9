#!/usr/bin/env bash
# The end-to-end layer: the real program under Xvfb with openbox and a compositor. Starts the display, runs
# `node --test` on tests/e2e/, and always stops what it started. MURMELO_BUILD_DIR picks another build (default build/).
set -uo pipefail
cd "$(dirname "$0")/../.."
export MURMELO_BUILD_DIR=${MURMELO_BUILD_DIR:-$PWD/build}

for binary in murmelo murmelo-e2e; do
  [ -x "$MURMELO_BUILD_DIR/host/$binary" ] || { echo "e2e: $MURMELO_BUILD_DIR/host/$binary is missing"; exit 1; }
done

started=()
stop_all() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
}
trap stop_all EXIT

# A display number nobody uses.
display=
for n in $(seq 90 140); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "e2e: no free display number"; exit 1; }
export DISPLAY=:$display
logs=$(mktemp -d /tmp/murmelo-e2e-session.XXXXXX)
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$logs/xvfb.log" 2>&1 &
started+=($!)
for _ in $(seq 100); do xset q >/dev/null 2>&1 && break; sleep 0.1; done
xset q >/dev/null 2>&1 || { echo "e2e: Xvfb did not start"; cat "$logs/xvfb.log"; exit 1; }
# Tests press and hold keys themselves; the server's auto-repeat is switched on only where a test wants it.
xset r off
openbox --sm-disable >"$logs/openbox.log" 2>&1 &
started+=($!)
xcompmgr >"$logs/xcompmgr.log" 2>&1 &
started+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

node --test --test-concurrency=1 --test-reporter=spec ${MURMELO_E2E_TESTS:-tests/e2e/}
status=$?
rm -rf "$logs"
exit $status
