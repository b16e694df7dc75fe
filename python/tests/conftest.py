"""What the package's tests share: the program folder, the command-line tool, a run."""
import json
import os
import subprocess

import pytest

import kurvino2

BIN = kurvino2.program_dir()


def binfile(*parts):
    return os.path.join(BIN, *parts)


def cli(*args, settings=None, check=True):
    """kurvino2-cli with the given arguments (a settings file that does not exist, so
    that it runs from the built-in defaults, as the package does in the tests)."""
    cmd = [binfile("kurvino2-cli")]
    if settings:
        cmd += ["--settings", settings]
    result = subprocess.run(cmd + [str(a) for a in args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"kurvino2-cli {' '.join(map(str, args))}: {result.stderr}")
    return result


def cli_json(*args):
    return json.loads(cli(*args).stdout)


@pytest.fixture
def light8():
    return binfile("Default.kpf"), binfile("Car", "Light8.kcf"), binfile("Judgement", "LightFollower.so")
