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
