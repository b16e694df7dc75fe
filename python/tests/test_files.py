"""The files from Python: tracks, cars and records with the fields of dump, their
arrays, companions and laps, writing, and the errors."""
import csv
import glob
import json
import os

import numpy as np
import pytest

import kurvino2
from conftest import binfile, cli, cli_json


SAMPLE_TRACKS = [binfile("Default.kpf")] + sorted(glob.glob(binfile("Path", "*.kpf")))
SAMPLE_CARS = sorted(glob.glob(binfile("Car", "*.kcf")))


@pytest.mark.parametrize("path", SAMPLE_TRACKS + SAMPLE_CARS)
def test_every_sample_reads_as_dump_prints_it(path):
    read = kurvino2.read_track if path.endswith(".kpf") else kurvino2.read_car
    obj = read(path)
    assert obj.to_dict() == cli_json("dump", path)
    assert obj.path == path


def test_fields_are_attributes_down_the_document():
    track = kurvino2.read_track(binfile("Default.kpf"))
    assert track.type == "track" and track.PathWidth > 0
    assert len(track.Elements) == 9
    assert track.Elements[0].to_dict() == track.to_dict()["Elements"][0]
    car = kurvino2.read_car(binfile("Car", "Light8.kcf"))
    assert len(car.LightSensors) == 8
    with pytest.raises(AttributeError):
        car.NoSuchField


def test_a_record_gives_its_steps_readings_laps_and_companion(tmp_path, light8):
    track, car, judge = light8
    rec_path = tmp_path / "run.krf"
    cli("run", "--track", track, "--car", car, "--judge", judge, "--steps", 2500,
        "--param", "FastCommand=11000", "--out", rec_path)
    rec = kurvino2.read_record(rec_path)
    dump = cli_json("dump", rec_path)
    assert rec.StepMs == dump["StepMs"] and rec.TrackFileName == "Default.kpf"
    assert len(rec) == len(dump["Records"]) == 2500
    for name in kurvino2.STEP_DTYPE.names:
        assert np.array_equal(rec.steps[name],
                              np.array([r[name] for r in dump["Records"]], dtype=np.float32))
    assert rec.readings.shape == (2500, 8) and rec.readings.dtype == np.uint8
    assert np.array_equal(rec.readings, np.array([r["Readings"] for r in dump["Records"]]))
    assert rec.laps.to_dict() == cli_json("laps", rec_path, "--json")
    cli("export-csv", rec_path, tmp_path / "run.csv")
    with open(tmp_path / "run.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert np.allclose(rec.progress_mm, [float(r["progress_mm"]) for r in rows], rtol=1e-12)
    assert set(rec.variables) == {"line_x_mm", "target_deg", "wheel_deg", "drive"}
    assert rec.variables["drive"].shape == (2500,)
    fast = next(p for p in rec.params if p["name"] == "FastCommand")
    assert fast["value"] == 11000 and fast["default"] == 10500
    assert rec.disturb is None


def test_a_disturbed_records_companion_gives_its_settings(tmp_path, light8):
    track, car, judge = light8
    (tmp_path / "d.json").write_text('{"sensor_noise": 4, "delay_steps": 2}')
    cli("run", "--track", track, "--car", car, "--judge", judge, "--steps", 200,
        "--disturb", tmp_path / "d.json", "--seed", 9, "--out", tmp_path / "r.krf")
    assert kurvino2.read_record(tmp_path / "r.krf").disturb == \
        {"sensor_noise": 4.0, "delay_steps": 2.0, "seed": 9}


def test_build_gives_back_the_bytes_and_write_track_builds_a_design(tmp_path):
    for path in (binfile("Default.kpf"), binfile("Car", "CCD128x32.kcf")):
        obj = (kurvino2.read_track if path.endswith("kpf") else kurvino2.read_car)(path)
        out = kurvino2.build(obj, tmp_path / os.path.basename(path))
        assert open(out, "rb").read() == open(path, "rb").read()
    square = kurvino2.write_track(
        tmp_path / "square.kpf",
        [("line", 1000, 0), ("arc", 1000, 500, 90), ("line", 1500, 1500), ("arc", 1000, 1500, 90),
         ("line", 0, 2000), ("arc", 0, 1500, 90), ("line", -500, 500), ("arc", 0, 500, 90)],
        PathWidth=300)
    track = kurvino2.read_track(square)
    assert len(track.Elements) == 8 and track.PathWidth == 300
    with pytest.raises(kurvino2.Error, match="neither"):
        kurvino2.write_track(tmp_path / "bad.kpf", [("spiral", 1, 2)])


def test_errors_name_the_file_and_the_reason(tmp_path):
    text = tmp_path / "notes.txt"
    text.write_text("hello")
    cases = [
        (kurvino2.read_track, tmp_path / "none.kpf", "cannot read the file"),
        (kurvino2.read_track, text, "not a track, car or record file"),
        (kurvino2.read_car, binfile("Default.kpf"), "not a car file"),
        (kurvino2.read_record, binfile("Car", "Light8.kcf"), "不是仿真记录文件"),
    ]
    for read, path, says in cases:
        with pytest.raises(kurvino2.Error) as e:
            read(path)
        assert str(path) in str(e.value) and says in str(e.value)
    cut = tmp_path / "cut.kpf"
    cut.write_bytes(open(binfile("Default.kpf"), "rb").read()[:40])
    with pytest.raises(kurvino2.Error, match="cut.kpf"):
        kurvino2.read_track(cut)
    with pytest.raises(kurvino2.Error, match="PathWdith"):
        kurvino2.build({"type": "track", "PathWdith": 3, "Design": []}, tmp_path / "t.kpf")
