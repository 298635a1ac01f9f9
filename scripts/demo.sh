#!/usr/bin/env bash
# A dictation to watch on a machine without a display, beside a running `bash scripts/run.sh`: opens a text window
# on run.sh's virtual display, holds the hotkey (Ctrl+Shift+Space) while espeak-ng speaks the sentence into the
# virtual microphone, lets go, and prints what arrived in the window.
# Usage: bash scripts/demo.sh "some sentence"
set -euo pipefail
cd "$(dirname "$0")/.."
sentence=${1:?usage: bash scripts/demo.sh \"some sentence\"}
state=${XDG_STATE_HOME:-$HOME/.local/state}/murmelo
session=$state/run-session
[ -f "$session" ] || { echo "demo: start 'bash scripts/run.sh' first, on a machine without a display"; exit 1; }
DISPLAY=$(sed -n 's/^DISPLAY=//p' "$session")
PULSE_SERVER=$(sed -n 's/^PULSE_SERVER=//p' "$session")
export DISPLAY PULSE_SERVER

work=$(mktemp -d /tmp/murmelo-demo.XXXXXX)
target_pid=
cleanup() {
  xdotool keyup ctrl+shift+space 2>/dev/null || true
  [ -n "$target_pid" ] && kill "$target_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

espeak-ng -w "$work/raw.wav" "$sentence"
sox "$work/raw.wav" -r 48000 -b 16 -c 1 "$work/speech.wav" pad 0.3 0.3

NO_AT_BRIDGE=1 build/host/murmelo-paste-target --title "Murmelo demo" >"$work/window.out" &
target_pid=$!
for _ in $(seq 100); do grep -q '^TARGET {"window"' "$work/window.out" && break; sleep 0.1; done
window=$(sed -n 's/^TARGET {"window":\([0-9]*\)}$/\1/p' "$work/window.out")
[ -n "$window" ] || { echo "demo: the text window did not open"; exit 1; }
xdotool windowactivate --sync "$window"
sleep 0.5  # the capsule notes which window is in front

capsule=$(xdotool search --onlyvisible --name '^Tolvar$' | head -n1)
idle_size=$(xdotool getwindowgeometry "$capsule" | sed -n 's/.*Geometry: //p')
echo "demo: holding Ctrl+Shift+Space and saying: $sentence"
xdotool keydown ctrl+shift+space
# The capsule grows to its recording size once the microphone is open.
for _ in $(seq 50); do
  [ "$(xdotool getwindowgeometry "$capsule" | sed -n 's/.*Geometry: //p')" != "$idle_size" ] && break
  sleep 0.1
done
paplay --device=vsink "$work/speech.wav"
sleep 0.3
xdotool keyup ctrl+shift+space

text=
for _ in $(seq 600); do
  text=$(sed -n 's/^TARGET {"text":\(.*\)}$/\1/p' "$work/window.out" | tail -n1)
  [ -n "$text" ] && break
  sleep 0.1
done
sleep 1  # the rest of a text pasted in more than one piece
text=$(sed -n 's/^TARGET {"text":\(.*\)}$/\1/p' "$work/window.out" | tail -n1)
if [ -z "$text" ]; then
  echo "demo: nothing arrived in the window within 60 s. With the offline engine the capsule often refuses its"
  echo "      reading of synthetic speech as not recognized: try another sentence (\"good morning everyone\" works)."
  exit 1
fi
echo "demo: the window received: $text"
if ! [ -f "${XDG_CONFIG_HOME:-$HOME/.config}/murmelo-upstream-key" ]; then
  echo "demo: (the offline engine: this is pocketsphinx's reading of synthetic speech, so expect it rough)"
fi
