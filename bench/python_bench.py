#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The pelorin module beside numpy, OpenCV and Pillow, all in one run, on 6000 x 4000 arrays.

    PYTHONPATH=build/python python3 bench/python_bench.py [--repeat 7] [--process-bench build/bench/process_bench]

Prints one table of best-of-N times and the ratios the goals are stated in. The process_bench program,
when given, times pelorin-cli's own pass on a 6000 x 4000 picture in the same run, so that the
module's pass can be set beside it.
"""

import argparse
import json
import os
import subprocess
import tempfile
import time

import cv2
import numpy as np
from PIL import Image

import pelorin

WIDTH, HEIGHT = 6000, 4000


def best(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def drawn_picture(rng):
    """Flat areas of a few colours with about 30 % of one of them, as a label map or a legend."""
    palette = np.array([(200, 30, 30), (30, 200, 30), (30, 30, 200), (250, 250, 250), (12, 34, 56), (90, 90, 90),
                        (201, 31, 29), (0, 0, 0)], dtype=np.uint8)
    blocks = rng.choice(len(palette), (HEIGHT // 8, WIDTH // 8), p=[0.3, 0.1, 0.1, 0.2, 0.1, 0.1, 0.05, 0.05])
    return np.ascontiguousarray(palette[np.kron(blocks, np.ones((8, 8), dtype=np.int64))])


def photo_picture(rng):
    """Smooth gradients under fine noise, as a photograph compresses."""
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float32)
    picture = np.stack([x / WIDTH * 255, y / HEIGHT * 255, (x + y) / (WIDTH + HEIGHT) * 255], axis=-1)
    picture += rng.normal(0, 8, picture.shape).astype(np.float32)
    return np.clip(picture, 0, 255).astype(np.uint8)


def cli_pass_times(program):
    """pelorin-cli's pass (RGB32 picture, in place) on one core and on all, in seconds."""
    if not program or not os.path.exists(program):
        return {}
    names = ["Mask_1colour_exact", "Mask_8colours_tol8"]
    done = subprocess.run(
        [program, "--benchmark_filter=BM_MatchInPlace/(" + "|".join(names) + ")/", "--benchmark_format=json",
         "--benchmark_min_time=0.5"],
        capture_output=True, text=True, check=True)
    found = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        found[b["name"].split("/")[1] + "/" + b["name"].split("/")[2]] = b["real_time"] * unit
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--process-bench", default="build/bench/process_bench")
    args = parser.parse_args()
    rng = np.random.default_rng(6000)
    rows = []

    def row(job, seconds, reference=None, goal=None):
        rows.append((job, seconds, reference, goal))

    a = drawn_picture(rng)
    colour = (200, 30, 30)
    c = np.array(colour, dtype=np.uint8)
    assert (pelorin.mask(a, colour) == (a == c).all(-1)).all()
    assert (pelorin.mask(a, colour) == (cv2.inRange(a, c, c) > 0)).all()
    t_pelorin = best(lambda: pelorin.mask(a, colour), args.repeat)
    t_numpy = best(lambda: (a == c).all(-1), max(2, args.repeat // 3))
    t_cv = best(lambda: cv2.inRange(a, c, c), args.repeat)
    cores = pelorin.get_threads()
    pelorin.set_threads(1)
    t_pelorin_1 = best(lambda: pelorin.mask(a, colour), args.repeat)
    pelorin.set_threads(0)
    row("mask, 1 exact colour: numpy (a == c).all(-1)", t_numpy)
    row(f"mask, 1 exact colour: cv2.inRange ({cv2.getNumThreads()} threads)", t_cv)
    row(f"mask, 1 exact colour: pelorin.mask ({cores} threads)", t_pelorin, ("numpy", t_numpy, 5))
    rows.append(("", t_pelorin, ("cv2.inRange", t_cv, 1.5), None))
    row("mask, 1 exact colour: pelorin.mask (1 thread)", t_pelorin_1, ("cv2.inRange", t_cv, None))

    colours = [(200, 30, 30), (30, 200, 30), (30, 30, 200), (12, 34, 56), (90, 90, 90), (0, 0, 0), (5, 6, 7),
               (99, 100, 101)]
    tolerance = 4
    bounds = [(np.array(np.clip(np.array(k) - tolerance, 0, 255), np.uint8),
               np.array(np.clip(np.array(k) + tolerance, 0, 255), np.uint8)) for k in colours]

    def cv_eight():
        found = cv2.inRange(a, *bounds[0])
        for lo, hi in bounds[1:]:
            found |= cv2.inRange(a, lo, hi)
        return found

    assert (pelorin.mask(a, colours, tolerance) == (cv_eight() > 0)).all()
    t8_pelorin = best(lambda: pelorin.mask(a, colours, tolerance), args.repeat)
    t8_cv = best(cv_eight, args.repeat)
    pelorin.set_threads(1)
    t8_pelorin_1 = best(lambda: pelorin.mask(a, colours, tolerance), args.repeat)
    pelorin.set_threads(0)
    row("mask, 8 colours, tolerance 4: cv2.inRange x 8, OR-ed", t8_cv)
    row(f"mask, 8 colours, tolerance 4: pelorin.mask ({cores} threads)", t8_pelorin, ("cv2 x 8", t8_cv, 3))
    row("mask, 8 colours, tolerance 4: pelorin.mask (1 thread)", t8_pelorin_1, ("cv2 x 8", t8_cv, None))

    passes = cli_pass_times(args.process_bench)
    if passes:
        copy = np.empty_like(a)
        t_copy = best(lambda: np.copyto(copy, a), args.repeat)
        row("memory speed: np.copyto of the (H, W, 3) array", t_copy)
        row("pelorin-cli's pass, 1 exact colour, RGB32, 1 thread", passes["Mask_1colour_exact/threads:1"])
        row("pelorin-cli's pass, 1 exact colour, RGB32, all threads", passes["Mask_1colour_exact/threads:0"])
        row("pelorin.mask, 1 exact colour, (H, W, 3), all threads", t_pelorin,
            ("cli pass", passes["Mask_1colour_exact/threads:0"], 1))
        row("pelorin-cli's pass, 8 colours, tolerance 8, all threads", passes["Mask_8colours_tol8/threads:0"])

    with tempfile.TemporaryDirectory() as folder:
        photo = os.path.join(folder, "photo.jpg")
        Image.fromarray(photo_picture(rng)).save(photo, quality=90)
        ours, theirs = os.path.join(folder, "ours.png"), os.path.join(folder, "theirs.png")
        find, tol = (128, 128, 128), 40

        def with_pelorin():
            pelorin.write(ours, pelorin.mask(pelorin.read(photo), find, tol))

        def with_pillow():
            picture = np.asarray(Image.open(photo).convert("RGB"))
            found = (np.abs(picture.astype(np.int16) - np.array(find, np.int16)) <= tol).all(-1)
            Image.fromarray(~found).save(theirs)  # black where found, as a 1-bit PNG

        with_pelorin()
        with_pillow()
        assert (pelorin.read(ours) == pelorin.read(theirs)).all()
        t_job_pil = best(with_pillow, max(2, args.repeat // 2))
        t_job = best(with_pelorin, max(2, args.repeat // 2))
        t_job_file = best(lambda: pelorin.mask_file(photo, ours, find, tol), max(2, args.repeat // 2))
        row("photo JPEG -> mask -> 1-bit PNG: Pillow + numpy", t_job_pil)
        row("photo JPEG -> mask -> 1-bit PNG: pelorin read + mask + write", t_job, ("Pillow", t_job_pil, 1))
        row("photo JPEG -> mask -> 1-bit PNG: pelorin.mask_file", t_job_file, ("Pillow", t_job_pil, 1))
        sizes = os.path.getsize(ours), os.path.getsize(theirs)

    print(f"6000 x 4000, {cores} cores for pelorin, best of {args.repeat}; numpy {np.__version__}, "
          f"OpenCV {cv2.__version__}, Pillow {Image.__version__}")
    print("| job | time | ratio | goal |")
    print("|---|---|---|---|")
    for job, seconds, reference, _ in rows:
        ratio = goal = ""
        if reference:
            name, other, target = reference
            ratio = f"{other / seconds:.1f} x as fast as {name}"
            goal = f">= {target}" + (" met" if other / seconds >= target else " MISSED") if target else ""
        print(f"| {job} | {seconds * 1000:.1f} ms | {ratio} | {goal} |")
    print(f"1-bit PNG sizes: pelorin {sizes[0]} bytes, Pillow {sizes[1]} bytes")


if __name__ == "__main__":
    main()
