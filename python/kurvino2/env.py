"""A gym-style environment: the car on a track, driven by the agent's commands.

It follows the Gymnasium API (reset, step, action_space, observation_space, render,
close).  Gymnasium is not packaged for Debian: where it is installed the environment is
a gymnasium.Env with gymnasium.spaces, elsewhere the spaces are the small classes below,
which offer the same attributes (shape, dtype, low, high, sample, contains).

Action: two fractions [motor, steer] in [0, 1], the module's command cells divided by
65535 (steer 0.5 is straight ahead).

Observation: a dict with "readings" (the point sensors, uint8), "speed_rpm" (an array of
one float) and, for a car with a camera, "ccd" (its picture, uint8, rows x columns).

Reward (default): the progress along the track in this step, in metres (negative when
the car goes back), and -off_track_penalty at the step the car leaves the track.

Termination: the car leaves the track, or completes `max_laps` laps.  Truncation: the
simulated time reaches `time_limit_s`.
"""
import numpy as np

from . import Simulation

try:  # Gymnasium where it is installed
    import gymnasium as _gym
    from gymnasium import spaces as _spaces
    _Base = _gym.Env
except ImportError:  # its API without it
    _gym = None
    _spaces = None
    _Base = object


class Box:
    """An array space: every element within [low, high]."""

    def __init__(self, low, high, shape, dtype):
        self.shape = tuple(shape)
        self.dtype = np.dtype(dtype)
        self.low = np.full(self.shape, low, dtype=self.dtype)
        self.high = np.full(self.shape, high, dtype=self.dtype)
        self._rng = np.random.default_rng()

    def seed(self, seed=None):
        self._rng = np.random.default_rng(seed)

    def sample(self):
        if np.issubdtype(self.dtype, np.integer):
            return self._rng.integers(self.low, self.high, endpoint=True).astype(self.dtype)
        return self._rng.uniform(self.low, self.high).astype(self.dtype)

    def contains(self, x):
        x = np.asarray(x)
        return x.shape == self.shape and bool(np.all(x >= self.low) and np.all(x <= self.high))

    def __repr__(self):
        return f"Box({self.low.min()}, {self.high.max()}, {self.shape}, {self.dtype})"


class Dict:
    """A dict of spaces."""

    def __init__(self, spaces):
        self.spaces = dict(spaces)

    def __getitem__(self, key):
        return self.spaces[key]

    def seed(self, seed=None):
        for k, space in enumerate(self.spaces.values()):
            space.seed(None if seed is None else seed + k)

    def sample(self):
        return {k: s.sample() for k, s in self.spaces.items()}

    def contains(self, x):
        return (isinstance(x, dict) and x.keys() == self.spaces.keys()
                and all(s.contains(x[k]) for k, s in self.spaces.items()))

    def __repr__(self):
        return f"Dict({self.spaces!r})"


def _box(low, high, shape, dtype):
    if _spaces is not None:
        return _spaces.Box(low=low, high=high, shape=shape, dtype=dtype)
    return Box(low, high, shape, dtype)


def _dict(spaces):
    return _spaces.Dict(spaces) if _spaces is not None else Dict(spaces)


class LineFollowEnv(_Base):
    """The car of `car` on `track` (paths or objects of kurvino2.read_*), one engine step
    per env step.  `disturb` (the keys of run --disturb) adds seeded disturbances whose
    seed reset(seed=...) sets; the same seed gives the same episode."""

    metadata = {"render_modes": ["rgb_array"], "render_fps": 100}

    def __init__(self, track, car, step_ms=10, max_laps=3, time_limit_s=120.0,
                 off_track_penalty=100.0, disturb=None, render_mode=None):
        if render_mode not in (None, "rgb_array"):
            raise ValueError(f"render_mode: None or 'rgb_array', not {render_mode!r}")
        self.track, self.car = track, car
        self.step_ms = int(step_ms)
        self.max_laps = int(max_laps)
        self.time_limit_s = float(time_limit_s)
        self.off_track_penalty = float(off_track_penalty)
        self.disturb = dict(disturb) if disturb else None
        self.render_mode = render_mode
        self._sim = None
        self._seed = None
        probe = self._make(None)
        obs = probe.observation()
        spaces = {"readings": _box(0, 255, obs["readings"].shape, np.uint8),
                  "speed_rpm": _box(0.0, np.inf, (1,), np.float32)}
        if obs["ccd"] is not None:
            spaces["ccd"] = _box(0, 255, obs["ccd"].shape, np.uint8)
        self.observation_space = _dict(spaces)
        self.action_space = _box(0.0, 1.0, (2,), np.float32)
        self._sim = probe

    def _make(self, seed):
        disturb = None
        if self.disturb:
            disturb = dict(self.disturb)
            if seed is not None:
                disturb["seed"] = int(seed) % 4294967296
        return Simulation(self.track, self.car, step_ms=self.step_ms, disturb=disturb,
                          views=self.render_mode == "rgb_array")

    def _observe(self, o):
        out = {"readings": np.asarray(o["readings"], dtype=np.uint8),
               "speed_rpm": np.array([o["speed_rpm"]], dtype=np.float32)}
        if "ccd" in self.observation_space.spaces:
            out["ccd"] = np.asarray(o["ccd"], dtype=np.uint8)
        return out

    @staticmethod
    def _info(o, sim):
        return {"x": o["x"], "y": o["y"], "heading": o["heading"], "warp": o["warp"],
                "laps": o["laps"], "progress_mm": o["progress_mm"], "time_s": sim.time_ms / 1000,
                "best_lap_s": sim.laps["best_lap_s"]}

    def reset(self, seed=None, options=None):
        """A new episode from the start at rest; (observation, info)."""
        if seed is not None:
            self._seed = seed
            self.action_space.seed(seed)
        self._sim = self._make(self._seed)
        o = self._sim.observation()
        self._distance = self._sim.laps["distance_mm"]
        self._off = 0
        return self._observe(o), self._info(o, self._sim)

    def step(self, action):
        """(observation, reward, terminated, truncated, info) after one step."""
        a = np.clip(np.asarray(action, dtype=np.float64).reshape(2), 0.0, 1.0)
        motor, steer = (int(round(v * 65535)) for v in a)
        o = self._sim.step(motor=motor, steer=steer)
        laps = self._sim.laps
        reward = (laps["distance_mm"] - self._distance) / 1000.0
        self._distance = laps["distance_mm"]
        off = laps["off_track_steps"] > self._off
        self._off = laps["off_track_steps"]
        if off:
            reward -= self.off_track_penalty
        terminated = off or o["laps"] >= self.max_laps
        truncated = not terminated and self._sim.time_ms >= self.time_limit_s * 1000
        return self._observe(o), float(reward), bool(terminated), bool(truncated), \
            self._info(o, self._sim)

    def render(self):
        """The main view as an RGB array (render_mode "rgb_array"), else None."""
        if self.render_mode != "rgb_array":
            return None
        return self._sim.render()

    def close(self):
        self._sim = None
