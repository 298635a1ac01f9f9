#!/usr/bin/env bash
# The program's main job on this machine: the local services on loopback plus the capsule.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
echo "run: the capsule and the local services are not built yet; this command will start them."
