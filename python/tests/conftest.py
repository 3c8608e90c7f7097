# SPDX-License-Identifier: MIT
"""Shared fixtures: pictures made here, numpy references of the passes, and pelorin-cli."""

import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest


def cli_path():
    path = os.environ.get("PELORIN_CLI")
    if path:
        return path
    found = pathlib.Path(__file__).resolve().parents[2] / "build" / "bin" / "pelorin-cli"
    return str(found) if found.exists() else shutil.which("pelorin-cli")


@pytest.fixture(scope="session")
def cli():
    """Runs pelorin-cli with the given words; returns the finished process (text output)."""
    path = cli_path()
    if not path:
        pytest.skip("pelorin-cli is not built")

    def run(*args, check=True):
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        done = subprocess.run([path, *map(str, args)], capture_output=True, text=True, env=env)
        if check and done.returncode != 0:
            raise AssertionError(f"pelorin-cli {args} failed: {done.stderr}")
        return done

    return run


def flatten(a):
    """The rule of the readers: alpha over white, rounded; an int array (H, W, 3)."""
    a = np.asarray(a).astype(np.int64)
    if a.shape[-1] == 3:
        return a
    alpha = a[..., 3:4]
    return (a[..., :3] * alpha + 255 * (255 - alpha) + 127) // 255


def reference_mask(a, colours, tolerance=0):
    rgb = flatten(a)
    found = np.zeros(rgb.shape[:2], dtype=bool)
    for c in colours:
        found |= (np.abs(rgb - np.array(c, dtype=np.int64)) <= tolerance).all(-1)
    return found


def reference_change(a, colours, write, tolerance=0):
    out = flatten(a).astype(np.uint8)
    out[reference_mask(a, colours, tolerance)] = write
    return out


def palette_picture(rng, height, width, colours, channels=3):
    """A picture of the given colours in blocks and noise, so that every kernel path meets runs
    and single pixels."""
    colours = np.array(colours, dtype=np.uint8)
    index = rng.integers(0, len(colours), (height, width))
    index[: height // 2, : width // 2] = 0
    picture = colours[index]
    if channels == 4:
        alpha = rng.choice(np.array([0, 1, 128, 254, 255], dtype=np.uint8), (height, width))
        picture = np.concatenate([picture, alpha[..., None]], axis=-1)
    return np.ascontiguousarray(picture)
