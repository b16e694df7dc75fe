#!/bin/bash
# A sweep as a Slurm job array on a single-node cluster started here: munged, slurmctld
# and slurmd with a minimal configuration in a temporary folder (as root; Debian's
# slurmctld, slurmd, slurm-client and munge).  The example batch script runs a small
# plan as an array of 3 tasks; merge's leaderboard must equal that of the same plan run
# by sweep alone.  The daemons started are stopped whatever happens.
#
# A parameter study runs as an array of 2 workers sharing one journal (scripts/cluster/
# tune.sbatch) where the build has the Python package and Optuna.
#
# usage: slurm_sweep_test.sh CLI SOURCE_DIR        exit 77: skipped (said why)
set -uo pipefail
cli=$1
src=$2
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the single-node cluster's daemons need root"
for p in munged slurmctld slurmd sbatch scontrol; do
  command -v "$p" >/dev/null || skip "$p is not installed (scripts/setup.sh installs it)"
done

work=$(mktemp -d /tmp/kurvino2-slurm.XXXXXX)
chmod 755 "$work"
export SLURM_CONF=$work/slurm.conf
stop() {
  scontrol shutdown >/dev/null 2>&1
  for f in "$work"/slurmd.pid "$work"/slurmctld.pid "$work"/munge/munged.pid; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null
  done
  sleep 0.5
  rm -rf "$work"
}
trap stop EXIT

# --- the cluster ---
mkdir -p "$work"/{state,spool,munge}
chmod 700 "$work/munge"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chmod 400 "$work/munge/munge.key"
munged --force --socket="$work/munge/munge.sock" --key-file="$work/munge/munge.key" \
  --log-file="$work/munge/munged.log" --pid-file="$work/munge/munged.pid" \
  --seed-file="$work/munge/munged.seed" || skip "munged does not start"
ports=($(python3 -c 'import socket
s=[socket.socket() for _ in range(2)]
[x.bind(("127.0.0.1",0)) for x in s]
print(*[x.getsockname()[1] for x in s])'))
host=$(hostname -s)
cat >"$SLURM_CONF" <<CONF
ClusterName=k2test
SlurmctldHost=$host(127.0.0.1)
AuthType=auth/munge
AuthInfo=socket=$work/munge/munge.sock
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=k2 Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -i || skip "slurmctld does not start: $(tail -3 "$work/slurmctld.log" 2>/dev/null)"
slurmd || skip "slurmd does not start: $(tail -3 "$work/slurmd.log" 2>/dev/null)"
for _ in $(seq 50); do
  sinfo -h -o %t 2>/dev/null | grep -q idle && break
  sleep 0.2
done
sinfo -h -o %t | grep -q idle || skip "the node does not come up: $(tail -3 "$work/slurmd.log")"

# --- the plan, alone and as an array ---
. "$src/tests/cli/sweep_plan.sh"
write_plan "$work/plan"
"$cli" sweep "$work/plan/plan.json" --out "$work/alone" 2>"$work/alone.err" ||
  { cat "$work/alone.err"; exit 1; }
"$cli" merge "$work/alone" --json >"$work/alone.json" || exit 1

KURVINO2_CLI=$cli timeout 300 sbatch --wait --quiet --array=0-2 --cpus-per-task=1 \
  --output="$work/task-%a.out" "$src/scripts/cluster/sweep.sbatch" \
  "$work/plan/plan.json" "$work/array" || { tail -n 20 "$work"/task-*.out; exit 1; }
ls "$work/array"/results.*-of-3.jsonl >/dev/null || { echo "no shard results"; exit 1; }
"$cli" merge "$work/array" --json >"$work/array.json" || exit 1
if ! cmp -s "$work/alone.json" "$work/array.json"; then
  echo "the array's leaderboard differs from sweep's:"
  diff <(tr '{' '\n' <"$work/alone.json") <(tr '{' '\n' <"$work/array.json") | head -20
  exit 1
fi
echo "the leaderboard of the 3-task array equals sweep's"

# --- a parameter study as an array: two workers of one study sharing a journal ---
package=$(cd "$(dirname "$cli")/../python" 2>/dev/null && pwd)
if [ -z "$package" ] || [ ! -d "$package/kurvino2" ] ||
  ! PYTHONPATH=$package /usr/bin/python3 -c 'import kurvino2, optuna' 2>/dev/null; then
  echo "no study: this build has no Python package with Optuna"
  exit 0
fi
cat >"$work/plan/tune.json" <<'PLAN'
{"tracks": ["Default.kpf"], "cars": ["Light8.kcf"], "judges": ["LightFollower.so"],
 "params": {"FastCommand": {"from": 9000, "to": 14000, "step": 500}}, "time_s": 20, "laps": 1}
PLAN
mkdir "$work/study"
PATH=/usr/bin:$PATH PYTHONPATH=$package timeout 300 sbatch --wait --quiet --array=0-1 \
  --cpus-per-task=1 --output="$work/tune-%a.out" "$src/scripts/cluster/tune.sbatch" \
  "$work/plan/tune.json" "$work/study/study.log" 3 || { tail -n 20 "$work"/tune-*.out; exit 1; }
done=$(PYTHONPATH=$package /usr/bin/python3 -c '
import sys, optuna
from kurvino2.tune import storage_of
study = optuna.load_study(study_name="tune", storage=storage_of("journal:" + sys.argv[1]))
print(sum(t.state == optuna.trial.TrialState.COMPLETE for t in study.trials))' "$work/study/study.log")
[ "$done" = 6 ] || { echo "the study has $done complete trials, not 2 x 3"; tail -n 5 "$work"/tune-*.out; exit 1; }
grep -q "best mean lap" "$work/tune-0.out" || { cat "$work/tune-0.out"; exit 1; }
echo "the 2-task array ran one study of 6 trials"
