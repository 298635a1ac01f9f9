#!/usr/bin/env bash
# Configures and builds everything into build/ (the global-zone configuration with the local services).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build build -j "$(nproc)"
