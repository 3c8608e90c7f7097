# SPDX-License-Identifier: MIT
"""Long calls release the GIL, and Ctrl+C stops a long write at once without leaving a file."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import pelorin


def slow_picture(side):
    """A drawn gradient, which the smallest PNG choice takes long over."""
    y, x = np.mgrid[0:side, 0:side]
    return np.stack([x % 256, y % 256, (x // 8 + y // 8) % 256], axis=-1).astype(np.uint8)


def progress_during(call):
    """How often another Python thread ran during the middle half of call()."""
    ticks = []
    running = threading.Event()
    stop = threading.Event()

    def count():
        running.set()
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    running.wait()
    start = time.perf_counter()
    call()
    end = time.perf_counter()
    stop.set()
    counter.join()
    quarter = (end - start) / 4
    return sum(start + quarter <= t <= end - quarter for t in ticks), end - start


def test_a_long_write_on_the_main_thread_lets_other_threads_run(tmp_path):
    picture = slow_picture(500)
    ticks, seconds = progress_during(lambda: pelorin.write(tmp_path / "slow.png", picture, png_level=2))
    assert seconds > 0.05
    assert ticks >= 5, f"{ticks} ticks in {seconds:.3f} s"


def test_a_long_pass_on_another_thread_lets_the_main_thread_run():
    big = np.zeros((3000, 4000, 4), np.uint8)[::-1, ::-1]  # strided RGBA: the slowest gathering
    before = pelorin.get_threads()
    pelorin.set_threads(1)
    try:
        done = {}

        def work():
            t = time.perf_counter()
            for _ in range(5):
                done["count"] = pelorin.count(big, [(1, 2, 3), (4, 5, 6)], 3)
            done["seconds"] = time.perf_counter() - t

        ticks, seconds = progress_during(lambda: (lambda t: (t.start(), t.join()))(threading.Thread(target=work)))
    finally:
        pelorin.set_threads(before)
    assert done["count"] == 0
    assert ticks >= 5, f"{ticks} ticks in {seconds:.3f} s"


@pytest.mark.skipif(threading.current_thread() is not threading.main_thread(), reason="signals go to the main thread")
def test_ctrl_c_during_a_long_write_raises_at_once_and_leaves_no_file(tmp_path):
    picture = slow_picture(700)
    target = tmp_path / "kept.png"
    target.write_bytes(b"the old file")
    # How long the write takes uninterrupted, to send the signal well before its end.
    start = time.perf_counter()
    pelorin.write(tmp_path / "timed.png", picture, png_level=2)
    whole = time.perf_counter() - start
    os.remove(tmp_path / "timed.png")

    for name in ["kept.png", "new.png"]:
        timer = threading.Timer(whole / 4, lambda: os.kill(os.getpid(), signal.SIGINT))
        timer.start()
        start = time.perf_counter()
        with pytest.raises(KeyboardInterrupt):
            pelorin.write(tmp_path / name, picture, png_level=2)
        raised = time.perf_counter() - start
        timer.join()
        assert raised < whole / 4 + max(0.2, whole / 4), f"raised after {raised:.3f} s of {whole:.3f} s"
        # The write's work finishes in the background and takes its temporary file along.
        pelorin._wait_for_abandoned_work()
        assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.png"]
        assert target.read_bytes() == b"the old file"
    # The module works on after the interrupt.
    pelorin.write(tmp_path / "after.png", picture[:50, :50])
    np.testing.assert_array_equal(pelorin.read(tmp_path / "after.png"), picture[:50, :50])


def _write_in_child(args):
    folder, i = args
    picture = slow_picture(64)
    pelorin.write(os.path.join(folder, f"child{i}.png"), picture)
    return pelorin.count(pelorin.read(os.path.join(folder, f"child{i}.png")), picture[0, 0].tolist())


def test_children_forked_after_a_call_work_on_their_own(tmp_path):
    import multiprocessing

    # The parent's main thread has used its helper thread, which a forked child does not inherit.
    pelorin.write(tmp_path / "parent.png", slow_picture(64))
    with multiprocessing.get_context("fork").Pool(2) as pool:
        counts = pool.map_async(_write_in_child, [(str(tmp_path), i) for i in range(4)]).get(timeout=120)
    expected = pelorin.count(slow_picture(64), slow_picture(64)[0, 0].tolist())
    assert counts == [expected] * 4


FORK_SCRIPT = """
import os, sys
import numpy as np
import pelorin
picture = np.zeros((400, 400, 3), np.uint8)
pelorin.write(sys.argv[1] + "/parent.png", picture)
pid = os.fork()
if pid == 0:
    pelorin.write(sys.argv[1] + "/child.png", picture)
    sys.exit(0 if pelorin.count(pelorin.read(sys.argv[1] + "/child.png"), "black") == 160000 else 1)
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
"""


def test_a_forked_child_works_and_exits(tmp_path):
    # The parent's pool threads wait on condition variables that the child inherits half in use;
    # the child leaves through the interpreter's own exit, destructors and all, as a script ends.
    import subprocess
    import sys

    done = subprocess.run([sys.executable, "-c", FORK_SCRIPT, str(tmp_path)], timeout=120, capture_output=True)
    assert done.returncode == 0, done.stderr.decode()
    assert (tmp_path / "child.png").exists()
