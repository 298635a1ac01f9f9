#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, then runs every test layer and keeps going after a
# failing layer so that each runner's summary line shows. Exits non-zero when any layer failed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "test: setup failed"; exit 1; }
bash scripts/build.sh || { echo "test: build failed"; exit 1; }

failed=()
stage() {
  local name=$1; shift
  echo
  echo "=== $name: $*"
  local started=$SECONDS
  if "$@"; then echo "=== $name passed in $((SECONDS - started)) s"
  else echo "=== $name FAILED in $((SECONDS - started)) s"; failed+=("$name"); fi
}

stage host ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300 -LE fuzz_replay
# Every fuzz target replays its seed corpus (with the inputs of past findings) in the normal build.
fuzz_replay() {
  cmake --build build -j "$(nproc)" --target fuzz_targets >build/fuzz-build.log ||
    { tail -n 40 build/fuzz-build.log; return 1; }
  ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 120 -L fuzz_replay
}
stage fuzz-replay fuzz_replay
stage page node --test --test-reporter=spec tests/page/
stage mcp npm --prefix resources/mcp test
stage clients node --test --test-reporter=spec tests/clients/
# The tests of the running sign-in service and of the Supabase client again, with the store on a real PostgreSQL
# server (the tests start one of their own) instead of the SQLite file.
server_postgresql() {
  MURMELO_TEST_STORE=postgresql build/server/tests/murmelo_server_tests --gtest_filter='MurmeloAuth*' &&
    MURMELO_TEST_STORE=postgresql node --test --test-reporter=spec tests/clients/supabase-auth.test.js
}
stage server-postgresql server_postgresql
stage ui node --test --test-concurrency=1 --test-reporter=spec tests/ui/
stage e2e tests/e2e/run.sh
stage wayland tests/wayland/run.sh
stage package tests/package/run.sh
stage win32 tests/win32/run.sh

echo
if [ ${#failed[@]} -gt 0 ]; then echo "test: FAILED layers: ${failed[*]}"; exit 1; fi
echo "test: every layer passed"
