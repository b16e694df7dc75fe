#!/usr/bin/env bash
# Builds everything with clang into build-clang/ (CMakePresets.json: clang) and runs
# every test there: the two compilers must agree, the pinned record hashes included.
# Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-clang --output-on-failure -j "$(nproc)" --timeout 300 "$@"
