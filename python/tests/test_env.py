"""The gym-style environment's API contract, without Gymnasium."""
import numpy as np
import pytest

from kurvino2.env import LineFollowEnv
from conftest import binfile


def make(**kw):
    return LineFollowEnv(binfile("Default.kpf"), binfile("Car", "Light8.kcf"), **kw)


def test_reset_and_step_return_the_api_types():
    env = make()
    obs, info = env.reset(seed=1)
    assert env.observation_space.contains(obs)
    assert isinstance(info, dict) and {"laps", "progress_mm", "time_s"} <= info.keys()
    assert env.action_space.shape == (2,)
    result = env.step(env.action_space.sample())
    assert len(result) == 5
    obs, reward, terminated, truncated, info = result
    assert env.observation_space.contains(obs)
    assert isinstance(reward, float) and isinstance(terminated, bool) and isinstance(truncated, bool)
    assert obs["readings"].dtype == np.uint8 and obs["readings"].shape == (8,)


def episode(env, seed, steps=400):
    env.reset(seed=seed)
    rewards = []
    for _ in range(steps):
        _, reward, terminated, truncated, _ = env.step([0.3, 0.5])
        rewards.append(reward)
        if terminated or truncated:
            break
    return rewards


def test_the_same_seed_gives_the_same_episode():
    env = make(disturb={"sensor_noise": 5, "motor_spread_pct": 20})
    a, b, c = episode(env, 7), episode(env, 7), episode(env, 8)
    assert a == b
    assert a != c


def test_a_lap_earns_the_length_of_the_track_and_no_step_across_the_line_is_punished():
    env = make(max_laps=1, time_limit_s=60)
    obs, _ = env.reset()
    position = np.linspace(-1, 1, 8)
    steer, rewards, done = 0.5, [], False
    while not done:  # steer towards the dark sensors' centroid
        dark = 255.0 - obs["readings"]
        if dark.sum() > 0:
            steer = float(np.clip(0.5 - 0.2 * (dark * position).sum() / dark.sum(), 0, 1))
        obs, reward, terminated, truncated, info = env.step([0.18, steer])
        rewards.append(reward)
        done = terminated or truncated
    assert terminated and info["laps"] == 1
    assert min(rewards) > -0.01  # forwards all the way, the start line included
    length_m = env._sim.laps["track_length_mm"] / 1000
    assert sum(rewards) == pytest.approx(length_m + info["progress_mm"] / 1000, rel=1e-6)


def test_progress_is_rewarded_and_leaving_the_track_ends_the_episode():
    env = make(off_track_penalty=50)
    env.reset()
    total, terminated = 0.0, False
    for _ in range(2000):  # full drive, steering hard right: off the track soon
        _, reward, terminated, truncated, info = env.step([0.5, 0.0])
        total += reward
        if terminated:
            break
    assert terminated and reward < -40
    env = make(time_limit_s=0.5)
    env.reset()
    steps = 0
    while True:
        _, reward, terminated, truncated, _ = env.step([0.3, 0.5])
        steps += 1
        assert reward >= 0
        if terminated or truncated:
            break
    assert truncated and steps == 50


def test_render_gives_the_main_view():
    env = make(render_mode="rgb_array")
    env.reset()
    env.step([0.3, 0.5])
    frame = env.render()
    assert frame.shape == (430, 430, 3) and frame.dtype == np.uint8
    assert make().render() is None
    with pytest.raises(ValueError):
        make(render_mode="human")
