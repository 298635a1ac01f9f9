#!/usr/bin/env bash
# The Wayland layer: the real program in a Wayland session of Debian's sway (tests/wayland/session.sh). The capsule
# is an X11 window on sway's XWayland; the applications it pastes into are native Wayland clients. Runs
# `node --test` on tests/wayland/. MURMELO_BUILD_DIR picks another build (default build/).
set -uo pipefail
cd "$(dirname "$0")/../.."
export MURMELO_BUILD_DIR=${MURMELO_BUILD_DIR:-$PWD/build}

for binary in host/murmelo-e2e host/murmelo-paste-target server/murmelo-auth server/murmelo-proxy-test; do
  [ -x "$MURMELO_BUILD_DIR/$binary" ] || { echo "wayland: $MURMELO_BUILD_DIR/$binary is missing"; exit 1; }
done
for program in wl-copy wl-paste foot; do
  command -v "$program" >/dev/null || { echo "wayland: $program is not installed (scripts/setup.sh installs it)"; exit 1; }
done

bash tests/wayland/session.sh node --test --test-concurrency=1 --test-reporter=spec ${MURMELO_WAYLAND_TESTS:-tests/wayland/}
