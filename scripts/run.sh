#!/usr/bin/env bash
# Installs what is missing, builds and starts the receiver program from its
# run folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
if [ ! -x build/release/run/orvane ]; then
  echo "orvane: the receiver program is not built yet (only its libraries and tests exist so far)." >&2
  exit 1
fi
cd build/release/run
exec ./orvane "$@"
