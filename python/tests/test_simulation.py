"""The engine from Python: the same record bytes as kurvino2-cli run, a controller
written in Python that laps the sample track, and the errors."""
import os

import numpy as np
import pytest

import kurvino2
from conftest import binfile, cli


@pytest.mark.parametrize("extra", [
    {},
    {"params": {"FastCommand": 12000.0}},
    {"disturb": {"sensor_noise": 5, "delay_steps": 1, "seed": 3}},
])
def test_a_run_gives_the_bytes_of_the_same_cli_run(tmp_path, light8, extra):
    track, car, judge = light8
    sim = kurvino2.Simulation(track, car, judge, **extra)
    assert sim.run(3000) == 3000
    sim.save(tmp_path / "py.krf")
    args = ["run", "--track", track, "--car", car, "--judge", judge, "--steps", 3000,
            "--out", tmp_path / "cli.krf"]
    for name, value in extra.get("params", {}).items():
        args += ["--param", f"{name}={value!r}"]
    if "disturb" in extra:
        (tmp_path / "d.json").write_text(str(extra["disturb"]).replace("'", '"'))
        args += ["--disturb", tmp_path / "d.json"]
    cli(*args)
    for ext in (".krf", ".krv"):
        assert (tmp_path / f"py{ext}").read_bytes() == (tmp_path / f"cli{ext}").read_bytes(), ext


def test_a_python_controller_laps_the_sample_track():
    # Steer towards the dark sensors' centroid, as a few lines of numpy.
    sim = kurvino2.Simulation(binfile("Default.kpf"), binfile("Car", "Light8.kcf"))
    position = np.linspace(-1, 1, 8)
    steer = 32768
    obs = sim.observation()
    while obs["laps"] < 1 and sim.time_ms < 60000:
        dark = 255.0 - obs["readings"]
        if dark.sum() > 0:
            line = float((dark * position).sum() / dark.sum())
            steer = int(np.clip(32768 - 13000 * line, 0, 65535))
        obs = sim.step(motor=12000, steer=steer)
    assert obs["laps"] >= 1
    assert sim.laps["off_track_steps"] == 0
    steps, readings = sim.record
    assert len(steps) == sim.steps and readings.shape == (sim.steps, 8)
    assert np.all(np.abs(steps["Warp"]) < 150)


def test_an_observation_has_every_key_with_its_type():
    sim = kurvino2.Simulation(binfile("Default.kpf"), binfile("Car", "CCD128x32.kcf"), views=True)
    o = sim.step(motor=20000, steer=32768)
    assert set(o) == {"speed_rpm", "readings", "ccd", "x", "y", "heading", "warp", "laps",
                      "progress_mm"}
    assert o["ccd"].dtype == np.uint8 and o["ccd"].ndim == 2
    assert o["readings"].dtype == np.uint8
    picture = sim.render()
    assert picture.shape == (430, 430, 3) and picture.dtype == np.uint8
    assert picture.std() > 0


def test_bad_arguments_and_files_raise_the_cli_messages(tmp_path, light8):
    track, car, judge = light8
    sim = kurvino2.Simulation(track, car)
    with pytest.raises(kurvino2.Error, match="motor= and steer="):
        sim.step()
    with pytest.raises(kurvino2.Error, match="0 to 65535"):
        sim.step(motor=70000, steer=0)
    with pytest.raises(kurvino2.Error, match="call step\\(\\) alone"):
        kurvino2.Simulation(track, car, judge).step(motor=1, steer=1)
    with pytest.raises(kurvino2.Error, match="none.kpf: 赛道文件加载错误！"):
        kurvino2.Simulation(tmp_path / "none.kpf", car)
    (tmp_path / "bad.so").write_text("not a module")
    with pytest.raises(kurvino2.Error, match="bad.so: 决策文件加载错误！"):
        kurvino2.Simulation(track, car, tmp_path / "bad.so")
    with pytest.raises(kurvino2.Error, match="sensor_noise"):
        kurvino2.Simulation(track, car, disturb={"sensor_noise": 1000})
    with pytest.raises(kurvino2.Error, match="render"):
        sim.render()
    with pytest.raises(kurvino2.Error, match="step_ms: a whole number of ms from 10 to 10000"):
        kurvino2.Simulation(track, car, step_ms=5)


def test_objects_read_are_driven_like_their_files(tmp_path, light8):
    track, car, judge = light8
    a = kurvino2.Simulation(kurvino2.read_track(track), kurvino2.read_car(car), judge)
    a.run(500)
    a.save(tmp_path / "a.krf")
    b = kurvino2.Simulation(track, car, judge)
    b.run(500)
    b.save(tmp_path / "b.krf")
    assert (tmp_path / "a.krf").read_bytes() == (tmp_path / "b.krf").read_bytes()


def _turn_locks():
    """The lock lines of this process's descriptors on its turns' file under /dev/shm."""
    lines = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            target = os.readlink(f"/proc/self/fd/{fd}")
            with open(f"/proc/self/fdinfo/{fd}") as info:
                if target.startswith("/dev/shm/kurvino2-turns-"):
                    lines += [line for line in info if line.startswith("lock:")]
        except OSError:
            pass
    return lines


def test_a_simulation_between_runs_leaves_the_processors_to_other_runs(light8):
    # A session that sits idle after a run (a notebook, tune between trials) holds no
    # turn: the command-line tool's runs would wait for it.
    sim = kurvino2.Simulation(*light8)
    assert sim.run(2000) == 2000
    assert _turn_locks() == []
    sim.step()
    assert _turn_locks() == []
