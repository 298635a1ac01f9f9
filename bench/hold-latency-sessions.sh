#!/usr/bin/env bash
# The hold figures of the X11 path and of the wlroots path (a Wayland session of headless sway: the compositor's
# bindings running `murmelo --dictate`, wl-copy and wtype) one after the other, at the same load. Arguments go to
# both runs of bench/hold-latency.mjs (--runs N, --hold-seconds S). Prints figures; asserts nothing.
set -uo pipefail
cd "$(dirname "$0")/.."
node bench/hold-latency.mjs "$@"
echo
bash tests/wayland/session.sh node bench/hold-latency.mjs --session wayland "$@"
