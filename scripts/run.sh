#!/usr/bin/env bash
# The program's main job on this machine: the sign-in service and the transcription proxy on loopback, then the
# capsule, under Xvfb with a window manager and a compositor when there is no display. Ctrl+C stops everything
# this script started.
set -euo pipefail
# Every background job in a process group of its own: stopping one stops the whole pipeline or session behind it,
# and Ctrl+C reaches this script alone, which then stops the jobs in reverse order.
set -m
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

state=${XDG_STATE_HOME:-$HOME/.local/state}/murmelo
upstream_key=${XDG_CONFIG_HOME:-$HOME/.config}/murmelo-upstream-key
codes=$state/sign-in-codes
mkdir -p -m 0700 "$state"
logs=$(mktemp -d /tmp/murmelo-run.XXXXXX)

started=()  # process-group ids
remember_job() { started+=("$(jobs -p %%)"); }
stop_all() {
  trap - EXIT INT TERM
  set +m  # no job notices while stopping
  local i group
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    group=${started[i]}
    kill -TERM -- "-$group" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 -- "-$group" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$group" 2>/dev/null || true
  done
  rm -rf "$logs" "$state/run-session"
}
trap stop_all EXIT
trap 'echo; echo "run: stopping"; exit 130' INT TERM

# Starts a server in the background and waits (at most 30 s) for its "listening on" line.
start_server() {
  local name=$1; shift
  "$@" >"$logs/$name.out" &
  remember_job
  local pid=$!
  for _ in $(seq 300); do
    grep -q '^listening on' "$logs/$name.out" 2>/dev/null && { echo "run: $name $(head -n1 "$logs/$name.out")"; return; }
    kill -0 "$pid" 2>/dev/null || { echo "run: $name did not start"; exit 1; }
    sleep 0.1
  done
  echo "run: $name did not start listening within 30 s"
  exit 1
}

start_server murmelo-auth build/server/murmelo-auth --mail-drop "$codes"
if [ -f "$upstream_key" ]; then
  # OpenAI has none of the models the page names, so its own stand in; another service (MURMELO_UPSTREAM_URL)
  # gets the page's names unless MURMELO_TRANSCRIPTION_MODEL or MURMELO_CHAT_MODEL choose.
  upstream_url=${MURMELO_UPSTREAM_URL:-https://api.openai.com/v1}
  models=()
  if [ -z "${MURMELO_UPSTREAM_URL:-}" ]; then
    models=(--transcription-model "${MURMELO_TRANSCRIPTION_MODEL:-whisper-1}" --chat-model "${MURMELO_CHAT_MODEL:-gpt-4o-mini}")
  else
    [ -n "${MURMELO_TRANSCRIPTION_MODEL:-}" ] && models+=(--transcription-model "$MURMELO_TRANSCRIPTION_MODEL")
    [ -n "${MURMELO_CHAT_MODEL:-}" ] && models+=(--chat-model "$MURMELO_CHAT_MODEL")
  fi
  echo "run: the proxy forwards to $upstream_url with the key in $upstream_key ${models[*]}"
  start_server murmelo-proxy build/server/murmelo-proxy --engine upstream --upstream-url "$upstream_url" \
    --upstream-key-file "$upstream_key" "${models[@]}"
else
  echo "run: no $upstream_key: the proxy transcribes offline (English only, pocketsphinx)"
  start_server murmelo-proxy build/server/murmelo-proxy --engine offline
fi
# The codes the sign-in service mails: shown here as they come, and kept in the mail-drop file.
tail -n0 -F "$logs/murmelo-auth.out" 2>/dev/null | grep --line-buffered '^otp ' | sed -u 's/^/run: sign-in code: /' &
remember_job

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 20 80); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
  done
  export DISPLAY=$display
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
  remember_job
  for _ in $(seq 100); do xset q >/dev/null 2>&1 && break; sleep 0.1; done
  xset q >/dev/null 2>&1 || { echo "run: Xvfb did not start"; cat "$logs/xvfb.log"; exit 1; }
  openbox --sm-disable >/dev/null 2>&1 &
  remember_job
  xcompmgr >/dev/null 2>&1 &
  remember_job
  echo "run: no display, so the capsule runs on the virtual display $DISPLAY. To look at it, serve that display"
  echo "     over VNC (apt-get install x11vnc; x11vnc -display $DISPLAY -localhost) and connect to 127.0.0.1:5900."

  # Nor is there a sound server: a virtual microphone that hears what is played into the sink "vsink", as in the
  # end-to-end tests, so that scripts/demo.sh can speak into it.
  export PULSE_SERVER=unix:$logs/pulse.sock
  pulseaudio -n --daemonize=no --exit-idle-time=-1 -L "module-native-protocol-unix socket=$logs/pulse.sock" \
    -L "module-null-sink sink_name=vsink" -L "module-remap-source master=vsink.monitor source_name=vmic" \
    -L "module-null-sink sink_name=speakers" >"$logs/pulseaudio.log" 2>&1 &
  remember_job
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-source vmic && pactl set-default-sink speakers || { echo "run: PulseAudio did not start"; exit 1; }

  # Nobody can type a sign-in code into a capsule nobody sees: a demo user is signed in before it starts.
  settings=${XDG_CONFIG_HOME:-$HOME/.config}/com.tolvar.voice/settings.json
  if ! grep -q '"sb_refresh"' "$settings" 2>/dev/null; then
    demo_email=demo@murmelo.local
    key=$(sed -n 's/^MURMELO_SUPABASE_KEY:STRING=//p' build/CMakeCache.txt)
    curl -fsS -X POST http://127.0.0.1:54321/auth/v1/otp -H "apikey: $key" -H 'content-type: application/json' \
      -d "{\"email\":\"$demo_email\",\"create_user\":true}" >/dev/null
    code=
    for _ in $(seq 50); do
      code=$(sed -n "s/^otp $demo_email \([0-9]\{6\}\)\$/\1/p" "$codes" 2>/dev/null | tail -n1)
      [ -n "$code" ] && break
      sleep 0.1
    done
    curl -fsS -X POST http://127.0.0.1:54321/auth/v1/verify -H "apikey: $key" -H 'content-type: application/json' \
      -d "{\"type\":\"email\",\"email\":\"$demo_email\",\"token\":\"$code\"}" | build/host/murmelo-demo-sign-in
    echo "run: signed in as $demo_email for the demo"
  fi
  printf 'DISPLAY=%s\nPULSE_SERVER=%s\n' "$DISPLAY" "$PULSE_SERVER" >"$state/run-session"
  echo "run: see a dictation happen: bash scripts/demo.sh \"some sentence\""
fi

echo "run: sign in from the capsule with any e-mail address; the code appears here and in $codes"
echo "run: Ctrl+C stops the capsule and the services"
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  # Accessibility (the password guard) and the keyring need a session bus; this one ends with the capsule.
  dbus-run-session -- build/host/murmelo &
else
  build/host/murmelo &
fi
remember_job
wait %% || true
