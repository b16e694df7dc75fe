"""Kurvino2 from Python: the files, the engine, a gym-style environment and tuning.

The package runs on the same core library as the window and kurvino2-cli, so that a
run from Python gives the same record bytes as the same run from the command line.

    import kurvino2
    track = kurvino2.read_track("build/bin/Default.kpf")
    rec = kurvino2.read_record("run.krf")
    rec.steps["Speed"], rec.readings, rec.laps.best_lap_s
    sim = kurvino2.Simulation(track, "build/bin/Car/Light8.kcf")
    obs = sim.step(motor=20000, steer=32768)

Errors raise kurvino2.Error with the command-line tool's message (the file, then why).
"""
import json
import os
import tempfile

import numpy as np

from . import _paths
from ._kurvino2 import Error
from . import _kurvino2 as _core

__all__ = [
    "Error", "FileObject", "Record", "Simulation", "read_track", "read_car", "read_record",
    "build", "write_track", "STEP_DTYPE", "program_dir",
]

# The modules' host and the samples live in the program folder.
_core.set_program_dir(os.environ.get("KURVINO2_PROGRAM_DIR", _paths.PROGRAM_DIR).rstrip("/") + "/")

# One record step, as kurvino2-cli dump names its fields.
STEP_DTYPE = np.dtype([(name, "<f4") for name in
                       ("PosX", "PosY", "Heading", "SteerAngle", "Speed", "Acc", "Warp")])


def program_dir():
    """The program folder: the module host, Default.kpf, Path, Car and Judgement."""
    return _core.program_dir()


class FileObject:
    """A document of kurvino2-cli dump with its keys as attributes (objects within it
    too); `to_dict()` gives the document back, `path` the file it was read from."""

    def __init__(self, doc, path=None):
        object.__setattr__(self, "_doc", doc)
        object.__setattr__(self, "path", path)

    def __getattr__(self, name):
        try:
            value = self._doc[name]
        except KeyError:
            raise AttributeError(name) from None
        return _wrap(value)

    def __setattr__(self, name, value):
        if name not in self._doc:
            raise AttributeError(f"{name}: the document has no such key")
        self._doc[name] = value.to_dict() if isinstance(value, FileObject) else value

    def __dir__(self):
        return list(self._doc) + ["to_dict", "path"]

    def __repr__(self):
        kind = self._doc.get("type", "object")
        return f"<kurvino2 {kind}{' ' + self.path if self.path else ''}>"

    def to_dict(self):
        return json.loads(json.dumps(self._doc))


def _wrap(value):
    if isinstance(value, dict):
        return FileObject(value)
    if isinstance(value, list):
        return [_wrap(v) for v in value]
    return value


def _read(path, kind):
    path = os.fspath(path)
    doc = json.loads(_core.dump(path))
    if doc.get("type") != kind:
        raise Error(f"{path}: not a {kind} file (a {doc.get('type')} file)")
    return FileObject(doc, path)


def read_track(path):
    """A track file (.kpf) with the fields of `kurvino2-cli dump` as attributes."""
    return _read(path, "track")


def read_car(path):
    """A car file (.kcf) with the fields of `kurvino2-cli dump` as attributes."""
    return _read(path, "car")


class Record(FileObject):
    """A record file: the head's fields as attributes (TrackFileName, StepMs, Track, Car,
    SensorCount, ...), `steps` (a structured array of STEP_DTYPE), `readings` (steps x
    sensors, uint8), `progress_mm` (where the car is along the track after each step, mm
    from the start line, as export-csv's progress_mm), `laps` (the keys of `kurvino2-cli laps
    --json`), and from its companion file `variables` (name -> array, NaN where none),
    `params` and `disturb`."""

    def __init__(self, doc, path, fields, readings, progress, laps, companion):
        super().__init__(doc, path)
        steps = np.ascontiguousarray(fields).view(STEP_DTYPE).reshape(len(fields))
        object.__setattr__(self, "steps", steps)
        object.__setattr__(self, "readings", readings)
        object.__setattr__(self, "progress_mm", progress)
        object.__setattr__(self, "laps", FileObject(laps))
        companion = companion or {}
        object.__setattr__(self, "variables", companion.get("variables", {}))
        object.__setattr__(self, "params", companion.get("params", []))
        object.__setattr__(self, "disturb", companion.get("disturb"))

    def __len__(self):
        return len(self.steps)


def read_record(path):
    """A record file (.krf) and its companion (.krv): see Record."""
    path = os.fspath(path)
    parts = _core.read_record(path)
    return Record(json.loads(parts["head"]), path, parts["fields"], parts["readings"],
                  parts["progress"], json.loads(parts["laps"]), parts["companion"])


def build(doc, out, force=False):
    """Writes the file a document describes (a dict or FileObject in the form of
    `kurvino2-cli dump`, or the design form of a track or car) to `out`, as
    `kurvino2-cli build` does."""
    if isinstance(doc, FileObject):
        doc = doc.to_dict()
    _core.build(json.dumps(doc), os.fspath(out), "the document", force)
    return os.fspath(out)


def write_track(out, elements, force=False, **fields):
    """Writes a track from a list of lines and arcs, in the track page's building order
    from the origin: ("line", x, y) ends a line at (x, y) mm; ("arc", cx, cy, sweep)
    turns about the centre (cx, cy) mm by `sweep` degrees (positive: to the left).
    Further keyword arguments are track fields (PathWidth=300, ...)."""
    design = []
    for element in elements:
        kind, *numbers = element
        if kind == "line" and len(numbers) == 2:
            design.append({"Line": list(numbers)})
        elif kind == "arc" and len(numbers) == 3:
            design.append({"Arc": list(numbers)})
        else:
            raise Error(f"write_track: {element!r} is neither ('line', x, y) "
                        f"nor ('arc', cx, cy, sweep)")
    return build(dict(type="track", Design=design, **fields), out, force)


def _as_file(source, kind, folder):
    """A path for a track or car given as a path or as an object read above (built into
    `folder` under its own file name, so that a record names it as the file did)."""
    if isinstance(source, FileObject):
        name = os.path.basename(source.path) if source.path else f"{kind}.{'kpf' if kind == 'track' else 'kcf'}"
        return build(source, os.path.join(folder, name))
    return os.fspath(source)


class Simulation:
    """One run, made as `kurvino2-cli run` makes it.

    With `judge` (a module's path) the module drives in a host process of its own, in
    the sandbox, with the call timeout; `run(steps)` runs it with the GIL released.
    Without one, Python gives the commands: `step(motor=..., steer=...)`, both 0..65535
    as a module's cells (steer 32768 is straight ahead).  Each step returns an
    observation: speed_rpm, readings (uint8 array), ccd (2-D uint8 array or None), x, y
    (mm), heading (degrees), warp (mm from the line), laps and progress_mm."""

    def __init__(self, track, car, judge=None, step_ms=10, params=None, sandbox=True,
                 timeout_ms=2000, disturb=None, views=False):
        self._folder = tempfile.TemporaryDirectory(prefix="kurvino2-")
        track = _as_file(track, "track", self._folder.name)
        car = _as_file(car, "car", self._folder.name)
        self._engine = _core.Engine(track, car, None if judge is None else os.fspath(judge),
                                    int(step_ms), params, bool(sandbox), int(timeout_ms),
                                    disturb, bool(views))

    def step(self, motor=None, steer=None):
        """One step; returns the observation."""
        return self._engine.step(motor, steer)

    def run(self, steps):
        """`steps` steps of the module (or of the last commands); the steps made.

        Runs side by side (tune's processes, the command-line tool's runs) take turns at
        the processors, so that many of them together go as fast as a few alone.
        """
        return self._engine.run(int(steps))

    def observation(self):
        return self._engine.observation()

    @property
    def record(self):
        """The steps so far: (steps, readings) as in Record."""
        fields, readings = self._engine.record()
        return np.ascontiguousarray(fields).view(STEP_DTYPE).reshape(len(fields)), readings

    def save(self, path):
        """Writes the record file and, where there is something to keep, its companion."""
        self._engine.save(os.fspath(path))
        return os.fspath(path)

    def render(self):
        """The main view of the last step as an RGB array (needs views=True)."""
        return self._engine.render()

    def restart(self):
        """A new run from the start (the module is reset)."""
        self._engine.restart()

    @property
    def params(self):
        """The module's parameters and their values."""
        return self._engine.params()

    @property
    def laps(self):
        """laps, lap_times_s, best_lap_s, off_track_steps, progress_mm so far,
        track_length_mm (the length of its centre line) and distance_mm (how far the car
        has come along the track, laps counted)."""
        return self._engine.laps()

    @property
    def time_ms(self):
        return self._engine.time_ms

    @property
    def steps(self):
        return self._engine.steps
