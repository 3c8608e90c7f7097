# SPDX-License-Identifier: MIT
"""pelorin.dask on a local cluster of two worker processes: the outputs and the --stats table are
pelorin-cli's."""

import logging

import numpy as np
import pytest
from PIL import Image

import pelorin
from conftest import palette_picture

distributed = pytest.importorskip("distributed")
import pelorin.dask  # noqa: E402

rng = np.random.default_rng(99)
COLOURS = [(255, 0, 0), (0, 128, 0), (250, 2, 3), (255, 255, 255), (20, 20, 20)]


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=2,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
        silence_logs=logging.ERROR,
    ) as cluster, distributed.Client(cluster) as client:
        yield client


@pytest.fixture
def inputs(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    files = []
    for i in range(36):
        a = palette_picture(rng, 20 + i, 30 + 2 * i, COLOURS)
        path = folder / f"p{i:02d}.{('png', 'bmp', 'gif', 'jpg')[i % 4]}"
        Image.fromarray(a).save(path)
        files.append(path)
    return files


@pytest.mark.parametrize(
    "kind, words, kwargs",
    [
        ("mask", ["--find", "red", "--tolerance", "6"], {"find": "red", "tolerance": 6}),
        ("change", ["--find", "#008000", "--write", "0,0,255", "--format", "jpeg"],
         {"find": "#008000", "write": (0, 0, 255), "format": "jpeg"}),
    ],
)
def test_many_files_as_pelorin_cli_writes_them(tmp_path, client, cli, inputs, kind, words, kwargs):
    done = cli(kind, *words, "--stats", "--out-dir", tmp_path / "cli", *inputs)
    results = pelorin.dask.run_files(client, kind, inputs, tmp_path / "dask", **kwargs)
    assert results.failures == []
    assert len(results.stats) == len(inputs)
    table = pelorin.dask.stats_table(results.stats)
    assert table == done.stdout.replace(str(tmp_path / "cli"), str(tmp_path / "dask"))
    for stats in results.stats:
        cli_file = tmp_path / "cli" / stats.output.rsplit("/", 1)[1]
        with open(stats.output, "rb") as ours:
            assert ours.read() == cli_file.read_bytes(), stats.output


def test_failures_are_reported_and_the_rest_written(tmp_path, client, inputs):
    broken = tmp_path / "in" / "broken.png"
    broken.write_bytes(b"no picture")
    missing = tmp_path / "in" / "missing.png"
    files = inputs[:5] + [broken, missing] + inputs[5:8]
    results = pelorin.dask.mask_files(client, files, tmp_path / "out", "red", suffix="-mask")
    assert [s.input for s in results.stats] == [str(f) for f in inputs[:8]]
    assert [f for f, _ in results.failures] == [broken, missing]
    assert isinstance(results.failures[0][1], pelorin.PictureError)
    assert isinstance(results.failures[1][1], FileNotFoundError)
    assert results.stats[0].output.endswith("/p00-mask.png")
    with pytest.raises(ValueError, match="both be written"):
        pelorin.dask.mask_files(client, [inputs[0], inputs[0]], tmp_path / "out", "red")


def test_each_worker_gets_its_share_of_the_cores(client):
    shares = pelorin.dask.share_cores(client)
    assert len(shares) == 2
    cores = pelorin.dask._cores()
    for threads in shares.values():
        assert threads == max(1, cores // 4) * 2
    assert sorted(pelorin.dask.worker_threads(client).values()) == [max(1, cores // 4)] * 2


def test_the_module_s_own_functions_run_as_dask_tasks(tmp_path, client, cli, inputs):
    outputs = [tmp_path / f"{p.stem}.png" for p in inputs[:6]]
    futures = client.map(pelorin.mask_file, inputs[:6], outputs, find=[(255, 0, 0), (250, 2, 3)], pure=False)
    stats = client.gather(futures)
    for source, out, s in zip(inputs, outputs, stats):
        cli("mask", "--find", "255,0,0", "--find", "250,2,3", "-o", tmp_path / "cli.png", "--force", source)
        assert out.read_bytes() == (tmp_path / "cli.png").read_bytes()
        assert s.matched == pelorin.count(pelorin.read(source), [(255, 0, 0), (250, 2, 3)])
    # An error comes back as itself, status and all.
    with pytest.raises(FileNotFoundError) as caught:
        client.submit(pelorin.read, str(tmp_path / "missing.png"), pure=False).result()
    assert caught.value.status == pelorin.Status.NotFound


def test_mask_on_the_blocks_of_a_dask_array(client):
    import dask.array as da

    a = palette_picture(rng, 300, 500, COLOURS)
    pixels = da.from_array(a, chunks=(64, 128, 3))
    found = da.map_blocks(pelorin.mask, pixels, [(255, 0, 0), (250, 2, 3)], drop_axis=2, dtype=bool)
    np.testing.assert_array_equal(client.compute(found).result(), pelorin.mask(a, [(255, 0, 0), (250, 2, 3)]))
