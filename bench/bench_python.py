#!/usr/bin/python3
"""The Python package's speed (run with PYTHONPATH=build/python).

  sim.run   the Light8 sample car with LightFollower on Default.kpf, 200 000 steps with
            the GIL released, against kurvino2-cli run's steps_per_s of the same run
            (goal: within 10 %, ratio >= 0.9)
  sim.step  the Light8 car driven from Python without a module, one call per step
            returning an observation (goal: >= 100 000 steps/s)

Rounds are taken in turns; the medians of 3 are printed with the machine's load.
"""
import json
import os
import statistics
import subprocess
import time

import kurvino2

BIN = kurvino2.program_dir()
TRACK = os.path.join(BIN, "Default.kpf")
CAR = os.path.join(BIN, "Car", "Light8.kcf")
JUDGE = os.path.join(BIN, "Judgement", "LightFollower.so")
STEPS = 200_000


def python_run():
    sim = kurvino2.Simulation(TRACK, CAR, JUDGE)
    t0 = time.perf_counter()
    sim.run(STEPS)
    return STEPS / (time.perf_counter() - t0)


def cli_run():
    out = subprocess.run([os.path.join(BIN, "kurvino2-cli"), "run", "--track", TRACK, "--car", CAR,
                          "--judge", JUDGE, "--steps", str(STEPS), "--json"],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)["steps_per_s"]


def python_step(steps=100_000):
    sim = kurvino2.Simulation(TRACK, CAR)
    step = sim.step
    t0 = time.perf_counter()
    for _ in range(steps):
        step(motor=3000, steer=32768)
    return steps / (time.perf_counter() - t0)


def main():
    runs, clis, stepping = [], [], []
    for _ in range(3):
        runs.append(python_run())
        clis.append(cli_run())
        stepping.append(python_step())
    load = os.getloadavg()
    run, cli = statistics.median(runs), statistics.median(clis)
    print(f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
    print(f"sim.run : {run:,.0f} steps/s ({', '.join(f'{r:,.0f}' for r in runs)})")
    print(f"cli run : {cli:,.0f} steps/s ({', '.join(f'{r:,.0f}' for r in clis)})")
    print(f"ratio   : {run / cli:.3f} (goal >= 0.9)")
    print(f"sim.step: {statistics.median(stepping):,.0f} steps/s "
          f"({', '.join(f'{r:,.0f}' for r in stepping)}; goal >= 100 000)")


if __name__ == "__main__":
    main()
