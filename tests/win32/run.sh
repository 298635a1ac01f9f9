#!/usr/bin/env bash
# The Windows layer: cross-builds the program, its installer and its tests with mingw-w64 into build-win32/, then
# runs the tests under Wine in a private Xvfb display through CTest's cross-compiling emulator. Everything started
# here is stopped on the way out, whether the tests pass or not.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-win32

# Unoptimised: on two cores the build's time matters more than the tests' speed.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=None >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" || exit 1
# The installer a Windows user runs (NSIS); the installer test installs and uninstalls it under Wine.
(cd "$build" && cpack -G NSIS -B "$build/package" >"$build.cpack.log" 2>&1) || { cat "$build.cpack.log"; exit 1; }
echo "win32: built $(ls "$build"/package/Murmelo-*-win64.exe)"

export WINEPREFIX=$build/wine-prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
started=()
stop_all() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  wineserver -k 2>/dev/null
  for pid in "${started[@]}"; do timeout 10 tail --pid="$pid" -f /dev/null 2>/dev/null; done
}
trap stop_all EXIT

# A display of our own: hotkeys, the clipboard and synthetic input need Wine's X driver.
display_number=$((90 + RANDOM % 400))
while [ -e "/tmp/.X11-unix/X$display_number" ]; do display_number=$((display_number + 1)); done
Xvfb ":$display_number" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
started+=($!)
export DISPLAY=":$display_number"
for _ in $(seq 100); do xset q >/dev/null 2>&1 && break; sleep 0.1; done
xset q >/dev/null 2>&1 || { echo "win32: Xvfb did not start"; exit 1; }
xset r off  # Wine ignores MOD_NOREPEAT; no auto-repeat on the test display

# The prefix is made once per build folder; a running wineserver keeps every test program's start short.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "win32: creating the Wine prefix (once)"
  timeout 300 wine wineboot -i >/dev/null 2>&1 || { echo "win32: wineboot failed"; exit 1; }
fi
wineserver -p &
started+=($!)
timeout 120 wine cmd /c exit >/dev/null 2>&1  # warm-up: loads the prefix before the first timed test

ctest --test-dir "$build" --output-on-failure --timeout 120
