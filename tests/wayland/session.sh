#!/usr/bin/env bash
# Runs a command inside a Wayland session of Debian's sway, headless, with XWayland, and stops the session after
# it. sway refuses to run as root, so it runs as an unprivileged user in a runtime folder of its own and lets root's
# X clients in (xhost through `swaymsg exec`, from inside the session). The command finds the session in
# WAYLAND_DISPLAY and SWAYSOCK (absolute paths, whatever its own XDG_RUNTIME_DIR), XDG_RUNTIME_DIR (the session's),
# DISPLAY (sway's XWayland) and XDG_SESSION_TYPE=wayland. Usage: tests/wayland/session.sh <command> [arguments...]
set -uo pipefail
for program in sway Xwayland swaymsg wtype xhost setpriv; do
  command -v "$program" >/dev/null || { echo "wayland: $program is not installed (scripts/setup.sh installs it)"; exit 1; }
done

readonly user=65534  # nobody
session=$(mktemp -d /tmp/murmelo-wayland.XXXXXX)
chmod 755 "$session"
runtime=$session/run
mkdir -m 0700 "$runtime" "$session/home"
chown "$user:$user" "$runtime" "$session/home"

started=()
stop_all() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$session"
}
trap stop_all EXIT

# XWayland, running as that user, would otherwise make the X sockets' shared folder its own.
[ -d /tmp/.X11-unix ] || install -d -m 1777 /tmp/.X11-unix

cat >"$session/sway.conf" <<'CONFIG'
xwayland enable
output HEADLESS-1 resolution 1920x1080
CONFIG
setpriv --reuid=$user --regid=$user --clear-groups \
  env -i PATH=/usr/bin HOME="$session/home" XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$session/sway.conf" >"$session/sway.log" 2>&1 &
started+=($!)

socket_in() { find "$runtime" -maxdepth 1 -type s -name "$1" -print -quit; }
for _ in $(seq 100); do
  [ -n "$(socket_in 'wayland-*')" ] && [ -n "$(socket_in 'sway-ipc.*')" ] && break
  sleep 0.1
done
WAYLAND_DISPLAY=$(socket_in 'wayland-*')
SWAYSOCK=$(socket_in 'sway-ipc.*')
# GTK's Wayland backend will not try without a runtime folder, though the socket's path is absolute.
export WAYLAND_DISPLAY SWAYSOCK XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR=$runtime
[ -n "$WAYLAND_DISPLAY" ] && [ -n "$SWAYSOCK" ] || { echo "wayland: sway did not start"; cat "$session/sway.log"; exit 1; }

# XWayland starts with its first client: this one lets root's clients in and says which display it is.
swaymsg exec "sh -c 'xhost +si:localuser:root && echo \$DISPLAY > $runtime/display'" >/dev/null
for _ in $(seq 100); do [ -s "$runtime/display" ] && break; sleep 0.1; done
[ -s "$runtime/display" ] || { echo "wayland: XWayland did not let root in"; cat "$session/sway.log"; exit 1; }
DISPLAY=$(cat "$runtime/display")
export DISPLAY

# A headless seat has no keyboard, and the one wtype brings lives only while it types: the applications would get
# it anew for every paste and lose the first keys to getting it. A real seat always has one; this stands in for it.
wtype -s 86400000 2>/dev/null &
started+=($!)
for _ in $(seq 100); do swaymsg -t get_seats | grep -q '"capabilities": [2367]' && break; sleep 0.1; done

"$@"
