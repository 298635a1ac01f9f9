#!/usr/bin/env bash
# The Debian package, installed the way a user installs it: cpack builds murmelo_<version>_amd64.deb from build/,
# apt-get installs it into this machine, /usr/bin/murmelo starts under a private Xvfb display and finds its
# resources in /usr/share/murmelo, and apt-get removes it again, leaving none of its files behind.
# Prints "N passed, N failed". MURMELO_BUILD_DIR picks another build (default build/).
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${MURMELO_BUILD_DIR:-$PWD/build}
work=$(mktemp -d /tmp/murmelo-package.XXXXXX)
passed=0
failed=0
started=()
cleanup() {
  for pid in "${started[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null; done
  if dpkg-query -W -f='${Status}' murmelo 2>/dev/null | grep -q 'install ok installed'; then
    apt-get remove -y -qq -o DPkg::Lock::Timeout=600 murmelo >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; passed=$((passed + 1)); else echo "FAILED: $what"; failed=$((failed + 1)); fi
}
finish() { echo "$passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit $?; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/packages/murmelo_${version}_amd64.deb
check "cpack builds murmelo_${version}_amd64.deb" \
  sh -c "cd '$build' && cpack -G DEB >'$work/cpack.log' 2>&1 && test -f '$deb'" || { cat "$work/cpack.log"; finish; }

fields=$(dpkg-deb -f "$deb" Package Version Architecture Depends Recommends)
check "its dependencies come from dpkg-shlibdeps (libwebkit2gtk, libgtk-3, libxres) and nodejs is recommended" \
  sh -c "echo '$fields' | grep -q 'libwebkit2gtk-4.1-0' && echo '$fields' | grep -q 'libgtk-3-0' &&
         echo '$fields' | grep -q 'libxres1' && echo '$fields' | grep -q '^Recommends:.*nodejs'"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/murmelo ./usr/share/murmelo/it-terms-dictionary.json ./usr/share/murmelo/mcp/dist/index.js \
    ./usr/share/applications/com.tolvar.voice.desktop ./usr/share/icons/hicolor/256x256/apps/murmelo.png \
    ./etc/xdg/autostart/com.tolvar.voice.desktop; do
  check "the package holds $file" grep -q " $file\$" <<<"$contents"
done

export DEBIAN_FRONTEND=noninteractive
check "apt-get installs it" sh -c "cd '$(dirname "$deb")' && apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 './$(basename "$deb")' >'$work/install.log' 2>&1" || cat "$work/install.log"
check "the autostart entry is installed turned off" grep -q '^Hidden=true$' /etc/xdg/autostart/com.tolvar.voice.desktop
# The entries' file name is the application id; the name the user reads is the product's.
check "both entries show the name Murmelo" sh -c "grep -qx 'Name=Murmelo' /usr/share/applications/com.tolvar.voice.desktop &&
  grep -qx 'Name=Murmelo' /etc/xdg/autostart/com.tolvar.voice.desktop"
check "the desktop entry is valid" sh -c "! command -v desktop-file-validate >/dev/null ||
  desktop-file-validate /usr/share/applications/com.tolvar.voice.desktop"

# The installed program under a display of its own, with fresh per-user folders.
display=
for n in $(seq 141 189); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
started+=($!)
for _ in $(seq 100); do DISPLAY=$display xset q >/dev/null 2>&1 && break; sleep 0.1; done
home=$work/home
mkdir -p -m 0700 "$home" "$home/run"
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" \
  setsid dbus-run-session -- /usr/bin/murmelo >"$work/murmelo.out" 2>"$work/murmelo.err" &
started+=($!)
for _ in $(seq 300); do DISPLAY=$display xdotool search --name '^Tolvar$' >/dev/null 2>&1 && break; sleep 0.1; done
check "/usr/bin/murmelo starts: its window is on the display" \
  sh -c "DISPLAY=$display xdotool search --name '^Tolvar\$' >/dev/null" || cat "$work/murmelo.err"
# The program starts the agent bridge only with the first dictation (the e2e layer covers that); here the
# installed script must run under the system's node and end cleanly when the program closes its input.
check "the installed agent bridge runs under node and ends with its input" \
  sh -c "timeout 20 node /usr/share/murmelo/mcp/dist/index.js </dev/null >/dev/null 2>&1"
kill -- "-${started[-1]}" 2>/dev/null

check "apt-get removes it" sh -c "apt-get remove -y -qq -o DPkg::Lock::Timeout=600 murmelo >'$work/remove.log' 2>&1"
check "no file of the package is left but its configuration" \
  sh -c "test ! -e /usr/bin/murmelo && test ! -e /usr/share/murmelo && test ! -e /usr/share/applications/com.tolvar.voice.desktop"
finish
