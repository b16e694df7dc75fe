"""Tuning with Optuna: a tiny study improves on the example module's defaults, and two
workers share one study through a journal file."""
import json
import subprocess
import sys

import optuna

from kurvino2 import tune
from conftest import binfile


def write_plan(tmp_path, trials_csv="trials.csv"):
    plan = {"tracks": [binfile("Default.kpf"), binfile("Path", "Oval.kpf")],
            "cars": [binfile("Car", "Light8.kcf")],
            "judges": [binfile("Judgement", "LightFollower.so")],
            "params": {"FastCommand": {"from": 9000, "to": 16000, "step": 500},
                       "SteerGain": {"from": 0.6, "to": 1.6}},
            "time_s": 45, "laps": 1}
    path = tmp_path / "plan.json"
    path.write_text(json.dumps(plan))
    return path


def test_a_small_study_improves_on_the_defaults(tmp_path, capsys):
    plan = write_plan(tmp_path)
    code = tune.main([str(plan), "--trials", "10", "--seed", "3", "--csv", str(tmp_path / "t.csv")])
    assert code == 0
    rows = (tmp_path / "t.csv").read_text().splitlines()
    assert rows[0].startswith("number,state,mean_lap_s")
    values = [float(r.split(",")[2]) for r in rows[1:] if r.split(",")[2]]
    assert len(rows) == 11
    defaults = values[0]  # the module's own defaults are the first trial
    assert min(values) < defaults
    out = capsys.readouterr().out
    assert "best mean lap" in out and "the module's defaults" in out


def test_two_workers_share_one_journal(tmp_path):
    plan = write_plan(tmp_path)
    journal = tmp_path / "study.log"
    workers = [subprocess.Popen([sys.executable, "-m", "kurvino2.tune", str(plan), "--trials", "3",
                                 "--storage", f"journal:{journal}", "--study", "shared",
                                 "--csv", str(tmp_path / f"w{k}.csv")],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
               for k in range(2)]
    for w in workers:
        out, err = w.communicate(timeout=600)
        assert w.returncode == 0, err
    from optuna.storages import JournalFileStorage, JournalStorage
    study = optuna.load_study(study_name="shared",
                              storage=JournalStorage(JournalFileStorage(str(journal))))
    done = [t for t in study.trials if t.state == optuna.trial.TrialState.COMPLETE]
    assert len(done) == 6


def test_a_bad_plan_is_refused_named(tmp_path, capsys):
    bad = tmp_path / "bad.json"
    bad.write_text(json.dumps({"tracks": ["a.kpf"], "cars": ["c.kcf"], "judges": ["j.so"]}))
    assert tune.main([str(bad), "--trials", "1"]) == 2
    assert "bad.json: params: nothing to tune" in capsys.readouterr().err
