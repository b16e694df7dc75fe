#!/usr/bin/env bash
# The format check of every source file (clang-format, .clang-format) and the static
# analysis of the core library (clang-tidy, .clang-tidy) on the clang build's compile
# commands; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
echo "format: ${#sources[@]} files as .clang-format says"

# The core library's units, as the clang build compiles them (its generated headers
# must be there: build it first).
if [ ! -f build-clang/compile_commands.json ]; then
  cmake --preset clang >/dev/null
  cmake --build --preset clang -j "$(nproc)"
fi
mapfile -t core < <(python3 - <<'PY'
import json
for e in json.load(open("build-clang/compile_commands.json")):
    if "kurvino2_core.dir" in e.get("output", e["command"]) and "/src/" in e["file"]:
        print(e["file"])
PY
)
run-clang-tidy -p build-clang -j "$(nproc)" -quiet "${core[@]}" > build-clang/clang-tidy.log 2>&1 ||
  { grep -E "warning:|error:" build-clang/clang-tidy.log | sort -u; exit 1; }
echo "clang-tidy: ${#core[@]} units of the core library, no finding"
