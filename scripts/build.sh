#!/usr/bin/env bash
# Configures and builds into build/ (CMakePresets.json: default); build/bin is the
# program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
