#!/bin/bash
# A sweep as 2 shards under GNU parallel, as a lab of PCs runs it (--sshlogin ":" is this
# machine; a lab lists its PCs in an --sshloginfile): merge's leaderboard must equal
# that of the same plan run by sweep alone.
#
# usage: parallel_sweep_test.sh CLI SOURCE_DIR
set -uo pipefail
cli=$1
src=$2
command -v parallel >/dev/null || { echo "SKIPPED: GNU parallel is not installed"; exit 77; }
work=$(mktemp -d /tmp/kurvino2-parallel.XXXXXX)
trap 'rm -rf "$work"' EXIT
. "$src/tests/cli/sweep_plan.sh"
write_plan "$work/plan"
"$cli" sweep "$work/plan/plan.json" --out "$work/alone" 2>"$work/alone.err" ||
  { cat "$work/alone.err"; exit 1; }
"$cli" merge "$work/alone" --json >"$work/alone.json" || exit 1

parallel --will-cite --sshlogin : --jobs 2 --halt now,fail=1 \
  "$cli" sweep "$work/plan/plan.json" --out "$work/shards" --jobs 1 --shard {}/2 ::: 0 1 \
  2>"$work/parallel.err" || { cat "$work/parallel.err"; exit 1; }
"$cli" merge "$work/shards" --json >"$work/shards.json" || exit 1
cmp -s "$work/alone.json" "$work/shards.json" ||
  { echo "the shards' leaderboard differs from sweep's"; exit 1; }
echo "the leaderboard of 2 shards under GNU parallel equals sweep's"
