#!/bin/bash
# A Kurvino2 sweep as a Slurm job array: every array task runs its own shard of the
# plan (kurvino2-cli sweep reads SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT), all
# of them writing into one results folder on the shared file system.
#
#   sbatch --array=0-15 sweep.sbatch PLAN.json DIR
#
# runs the plan as 16 tasks; any number of tasks works, each takes every 16th run.
# When the array has ended (or only part of it: a task that was cancelled or hit its
# time limit leaves the runs it finished), print the leaderboard with
#
#   kurvino2-cli merge DIR
#
# or let Slurm do it once every task is done:
#
#   jid=$(sbatch --parsable --array=0-15 sweep.sbatch PLAN.json DIR)
#   sbatch --dependency=afterany:$jid --wrap "kurvino2-cli merge DIR > DIR/board.txt"
#
# Submitting the same array again runs only the runs without a result, so a task that
# failed is simply run again.  Paths in the plan are relative to the plan's folder.
# KURVINO2_CLI names the program when it is not on PATH (for example
# build/bin/kurvino2-cli of a build on the shared file system).
#SBATCH --job-name=kurvino2-sweep
#SBATCH --cpus-per-task=2
#SBATCH --output=kurvino2-sweep-%A_%a.out
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: sbatch --array=0-N-1 sweep.sbatch PLAN.json DIR" >&2
  exit 2
fi
# A run is fastest with a processor for the simulation and one for the module's host:
# one run per two processors the task was given.
cpus=${SLURM_CPUS_PER_TASK:-2}
jobs=$(( cpus / 2 > 0 ? cpus / 2 : 1 ))
exec "${KURVINO2_CLI:-kurvino2-cli}" sweep "$1" --out "$2" --jobs "$jobs"
