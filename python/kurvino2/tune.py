"""Searches a module's parameters for the best mean lap time, with Optuna.

    python3 -m kurvino2.tune PLAN.json --trials N [--storage URL] [--study NAME]
                                       [--jobs J] [--csv OUT.csv] [--seed S]

PLAN.json is a sweep plan (kurvino2-cli sweep --help): its tracks, cars and one judge,
its time_s, laps and step_ms; each parameter in "params" is a range
{"from": a, "to": b} (with "step": s, a grid), or a list of values to choose from.
A trial runs the module on every track x car with the trial's parameters; its value is
the mean of the runs' best valid laps, a run without a valid lap counting as twice the
plan's time (penalised, not dropped).  The module's own defaults are tried first when
they lie within the ranges, so the study starts from where the module stands.

With --storage several workers work on one study: Optuna's journal file on a shared
folder ("journal:/shared/study.log") or an SQL database URL ("sqlite:///study.db",
"postgresql://..."), each worker started with the same --study, on one machine or as
the tasks of a Slurm job array.  The trials of the study so far are written as CSV.
"""
import argparse
import csv
import json
import os
import sys

from . import Error, Simulation


class Plan:
    """The parts of a sweep plan a study uses."""

    def __init__(self, path):
        try:
            with open(path, encoding="utf-8") as f:
                doc = json.load(f)
        except (OSError, ValueError) as e:
            raise Error(f"{path}: {e}") from None
        folder = os.path.dirname(os.path.abspath(path))

        def files(key):
            value = doc.get(key)
            if not isinstance(value, list) or not value or not all(isinstance(v, str) for v in value):
                raise Error(f"{path}: {key}: a list of file names, please")
            return [os.path.join(folder, v) for v in value]

        self.tracks, self.cars = files("tracks"), files("cars")
        judges = files("judges")
        if len(judges) != 1:
            raise Error(f"{path}: judges: a study tunes one module, the plan names {len(judges)}")
        self.judge = judges[0]
        self.time_s = float(doc.get("time_s", 60))
        self.laps = int(doc.get("laps", 0))
        self.step_ms = int(doc.get("step_ms", 10))
        if not 10 <= self.step_ms <= 10000 or not self.time_s * 1000 >= self.step_ms:
            raise Error(f"{path}: step_ms from 10 to 10000 and time_s of at least one step")
        self.params = {}
        for name, spec in (doc.get("params") or {}).items():
            if isinstance(spec, list) and spec:
                self.params[name] = ("choice", list(spec))
            elif isinstance(spec, dict) and {"from", "to"} <= spec.keys():
                lo, hi = float(spec["from"]), float(spec["to"])
                if not lo < hi:
                    raise Error(f"{path}: params.{name}: \"from\" below \"to\", please")
                self.params[name] = ("range", (lo, hi, spec.get("step")))
            else:
                raise Error(f"{path}: params.{name}: a range {{\"from\", \"to\"}} or a list")
        if not self.params:
            raise Error(f"{path}: params: nothing to tune")
        self.penalty_s = 2 * self.time_s

    def suggest(self, trial):
        values = {}
        for name, (kind, spec) in self.params.items():
            if kind == "choice":
                values[name] = trial.suggest_categorical(name, spec)
            else:
                lo, hi, step = spec
                values[name] = trial.suggest_float(name, lo, hi, step=step)
        return values

    def within(self, values):
        for name, (kind, spec) in self.params.items():
            v = values.get(name)
            if v is None or (kind == "choice" and v not in spec) or \
                    (kind == "range" and not spec[0] <= v <= spec[1]):
                return False
        return True


def lap_time(plan, track, car, params):
    """The best valid lap of one run, or the plan's penalty for a run without one."""
    sim = Simulation(track, car, plan.judge, step_ms=plan.step_ms, params=params)
    steps = int(round(plan.time_s * 1000 / plan.step_ms))
    chunk = 1000
    done = 0
    while done < steps:
        done += sim.run(min(chunk, steps - done))
        if plan.laps and sim.laps["laps"] >= plan.laps:
            break
    best = sim.laps["best_lap_s"]
    return plan.penalty_s if best is None else best


def mean_lap_time(plan, params):
    times = [lap_time(plan, t, c, params) for t in plan.tracks for c in plan.cars]
    return sum(times) / len(times)


def module_defaults(plan):
    """The module's parameters as it registers them (their defaults)."""
    sim = Simulation(plan.tracks[0], plan.cars[0], plan.judge, step_ms=plan.step_ms)
    return sim.params


def storage_of(url):
    import optuna
    if url is None:
        return None
    if url.startswith("journal:"):
        from optuna.storages import JournalFileStorage, JournalStorage
        return JournalStorage(JournalFileStorage(url[len("journal:"):]))
    return url


def write_trials(study, path):
    names = sorted({k for t in study.trials for k in t.params})
    with open(path + ".part", "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(["number", "state", "mean_lap_s"] + names)
        for t in study.trials:
            w.writerow([t.number, t.state.name, "" if t.value is None else repr(t.value)]
                       + [repr(t.params[n]) if n in t.params else "" for n in names])
    os.replace(path + ".part", path)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m kurvino2.tune", description=__doc__.split("\n\n")[0])
    parser.add_argument("plan", help="the sweep plan (JSON)")
    parser.add_argument("--trials", type=int, required=True, help="trials this worker runs")
    parser.add_argument("--storage", help='"journal:FILE" or an SQL database URL (shared by workers)')
    parser.add_argument("--study", default="kurvino2", help="the study's name (kurvino2)")
    parser.add_argument("--jobs", type=int, default=1, help="trials at a time in this worker (1)")
    parser.add_argument("--csv", default="trials.csv", help="where the trials go (trials.csv)")
    parser.add_argument("--seed", type=int, help="the sampler's seed (a reproducible study)")
    args = parser.parse_args(argv)
    if args.trials < 1 or args.jobs < 1:
        parser.error("--trials and --jobs: whole numbers from 1")
    try:
        import optuna
    except ImportError:
        print("kurvino2.tune: Optuna is missing (Debian: apt install python3-optuna)", file=sys.stderr)
        return 2
    try:
        plan = Plan(args.plan)
        optuna.logging.set_verbosity(optuna.logging.WARNING)
        study = optuna.create_study(
            study_name=args.study, storage=storage_of(args.storage), direction="minimize",
            load_if_exists=True, sampler=optuna.samplers.TPESampler(seed=args.seed))
        defaults = {k: v for k, v in module_defaults(plan).items() if k in plan.params}
        if not study.trials and plan.within(defaults):
            study.enqueue_trial(defaults)

        def objective(trial):
            return mean_lap_time(plan, plan.suggest(trial))

        def report(study, trial):
            value = "-" if trial.value is None else f"{trial.value:.3f} s"
            print(f"tune: trial {trial.number}: {value} {trial.params}", file=sys.stderr, flush=True)

        study.optimize(objective, n_trials=args.trials, n_jobs=args.jobs, callbacks=[report])
    except Error as e:
        print(f"kurvino2.tune: {e}", file=sys.stderr)
        return 2
    write_trials(study, args.csv)
    best = study.best_trial
    print(f"best mean lap: {best.value:.3f} s (trial {best.number} of {len(study.trials)})")
    for name, value in best.params.items():
        print(f"  {name} = {value!r}")
    first = study.trials[0]
    if first.params == defaults and first.value is not None:
        print(f"the module's defaults: {first.value:.3f} s")
    print(f"trials: {os.path.abspath(args.csv)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
