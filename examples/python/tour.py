#!/usr/bin/python3
"""A tour of the Python package, cell by cell as in a notebook (run it as a script):

    PYTHONPATH=build/python python3 examples/python/tour.py [OUT_FOLDER]

1. A record read into numpy: speed and deviation against the distance along the track,
   drawn with matplotlib into OUT_FOLDER/speed_and_deviation.png.
2. The car driven from Python: a controller of a few lines of numpy laps Default.kpf.
3. The example module tuned with Optuna on two tracks: the mean best lap before and
   after.
"""
import json
import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib import font_manager  # noqa: E402
import numpy as np  # noqa: E402

import kurvino2  # noqa: E402
from kurvino2 import tune  # noqa: E402

OUT = sys.argv[1] if len(sys.argv) > 1 else "kurvino2-tour"
os.makedirs(OUT, exist_ok=True)
BIN = kurvino2.program_dir()
TRACK = os.path.join(BIN, "Default.kpf")
CAR = os.path.join(BIN, "Car", "Light8.kcf")
JUDGE = os.path.join(BIN, "Judgement", "LightFollower.so")

# %% 1. A record: run the example module for 60 s, save the run, read it back.
sim = kurvino2.Simulation(TRACK, CAR, JUDGE)
sim.run(6000)
record_path = sim.save(os.path.join(OUT, "run.krf"))
rec = kurvino2.read_record(record_path)
print(f"{record_path}: {len(rec)} steps of {rec.StepMs} ms on {rec.TrackFileName}, "
      f"{rec.laps.laps} laps, best {rec.laps.best_lap_s:.3f} s")

# progress_mm is where the car is along the track (0 at the start line): counting the
# laps gives the distance driven along it.
length = rec.laps.track_length_mm
laps_before = np.cumsum(np.r_[0, np.diff(rec.progress_mm) < -length / 2])
distance_m = (rec.progress_mm + laps_before * length) / 1000
# Chinese labels: the CJK font fontconfig picks, which matplotlib does not look for itself.
cjk = subprocess.run(["fc-match", "-f", "%{file}", "Noto Sans CJK SC"], capture_output=True,
                     text=True).stdout
if cjk:
    font_manager.fontManager.addfont(cjk)
    plt.rcParams["font.family"] = [font_manager.FontProperties(fname=cjk).get_name(), "DejaVu Sans"]
fig, (speed, warp) = plt.subplots(2, 1, sharex=True, figsize=(10, 6))
speed.plot(distance_m, rec.steps["Speed"], color="tab:blue")
speed.set_ylabel("车速（m/s）")
warp.plot(distance_m, rec.steps["Warp"], color="tab:orange")
warp.set_ylabel("偏差距离（mm）")
warp.set_xlabel("沿赛道的距离（m）")
for lap_end in np.arange(1, rec.laps.laps + 1) * length / 1000:
    for axes in (speed, warp):
        axes.axvline(lap_end, color="grey", linewidth=0.8, linestyle="--")
speed.set_title(f"{rec.JudgeFileName} 在 {rec.TrackFileName} 上（{rec.CarFileName}）")
fig.tight_layout()
png = os.path.join(OUT, "speed_and_deviation.png")
fig.savefig(png, dpi=100)
print(f"{png}: speed and deviation against the distance")

# %% 2. Drive the car from Python: steer towards the dark sensors' centroid.
sim = kurvino2.Simulation(TRACK, CAR)
position = np.linspace(-1, 1, 8)  # the eight sensors, left to right
steer, obs = 32768, sim.observation()
while obs["laps"] < 1 and sim.time_ms < 60000:
    dark = 255.0 - obs["readings"]
    if dark.sum() > 0:
        steer = int(np.clip(32768 - 13000 * (dark * position).sum() / dark.sum(), 0, 65535))
    obs = sim.step(motor=12000, steer=steer)
print(f"Python's own controller: {obs['laps']} lap in {sim.time_ms / 1000:.2f} s, "
      f"{sim.laps['off_track_steps']} steps off the track")

# %% 3. Tune the example module on two tracks.
plan = {"tracks": [TRACK, os.path.join(BIN, "Path", "Oval.kpf")], "cars": [CAR],
        "judges": [JUDGE],
        "params": {"FastCommand": {"from": 9000, "to": 16000, "step": 500},
                   "SteerGain": {"from": 0.6, "to": 1.6}},
        "time_s": 60, "laps": 2}
plan_path = os.path.join(OUT, "plan.json")
with open(plan_path, "w") as f:
    json.dump(plan, f)
tune.main([plan_path, "--trials", "30", "--seed", "1", "--csv", os.path.join(OUT, "trials.csv")])
