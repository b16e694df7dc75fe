#!/bin/bash
# A Kurvino2 parameter study as a Slurm job array: every array task is one worker of
# the same Optuna study (python3 -m kurvino2.tune), the workers sharing Optuna's journal
# file on the shared file system.
#
#   export PYTHONPATH=$PWD/build/python
#   sbatch --array=0-7 tune.sbatch PLAN.json JOURNAL [TRIALS]
#
# runs 8 workers of TRIALS trials each (default 10).  The study is named after the plan
# (KURVINO2_STUDY names another).  Each task writes the study's trials so far to
# trials-TASK.csv beside the journal and prints the best parameters in its output file.
# Submitting the array again adds trials to the same study.  PYTHONPATH must name the
# package's folder (build/python of a build on the shared file system); sbatch passes
# it on to the tasks.
#SBATCH --job-name=kurvino2-tune
#SBATCH --cpus-per-task=2
#SBATCH --output=kurvino2-tune-%A_%a.out
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: sbatch --array=0-N-1 tune.sbatch PLAN.json JOURNAL [TRIALS]" >&2
  exit 2
fi
task=${SLURM_ARRAY_TASK_ID:-0}
# Each worker has a seed of its own, so that the workers do not propose the same trials.
exec python3 -m kurvino2.tune "$1" --trials "${3:-10}" \
  --study "${KURVINO2_STUDY:-$(basename "$1" .json)}" --storage "journal:$2" \
  --seed "$((task + 1))" --csv "$(dirname "$2")/trials-$task.csv"
