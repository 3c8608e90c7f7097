# SPDX-License-Identifier: MIT
"""pelorin-cli's job over many files on a Dask cluster: one task per file.

    from distributed import Client, LocalCluster
    import pelorin.dask

    with LocalCluster(n_workers=4, threads_per_worker=1) as cluster, Client(cluster) as client:
        done = pelorin.dask.mask_files(client, files, "masks", find="red", tolerance=8)
    print(pelorin.dask.stats_table(done.stats), end="")

The same code runs over many machines with Client("tcp://scheduler:8786"), as long as every worker
sees the input and output paths (a shared file system) and has the pelorin package.

Each task reads one picture, runs the pass and writes one file, exactly as pelorin-cli does with
--out-dir: the same names, the same bytes. Before the tasks start, each worker's pelorin thread pool is
set to its share of its machine's cores (those cores divided among the workers on that machine), so
that the pictures of one worker and the worker threads of the others do not fight over the cores.
"""

import collections
import os

import pelorin
from pelorin import _pelorin

Results = collections.namedtuple("Results", "stats failures")
Results.__doc__ = """stats: a FileStats for every file written, in input order; failures: (input, OSError)
for every file that could not be read or written, in input order."""
Results.__module__ = "pelorin.dask"


def output_for(src, out_dir, suffix="", format=None):
    """The output pelorin-cli --out-dir gives src: out_dir/<base name><suffix>.<png|bmp|jpg>."""
    return _pelorin._output_for(src, out_dir, suffix, format)


def _cores():
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _set_threads(threads):
    pelorin.set_threads(threads)
    return pelorin.get_threads()


def worker_threads(client):
    """{worker address: the most threads one pelorin call uses there}."""
    return client.run(_get_threads)


def _get_threads():
    return pelorin.get_threads()


def _worker_cores(dask_worker):
    return dask_worker.address.rsplit(":", 1)[0], _cores(), dask_worker.state.nthreads


def share_cores(client):
    """Sets every worker's pelorin thread pool to its machine's cores divided among the worker
    threads on that machine; returns {worker address: threads}."""
    found = client.run(_worker_cores)
    threads_on_host = collections.Counter()
    for host, _, nthreads in found.values():
        threads_on_host[host] += nthreads
    shares = {}
    for address, (host, cores, nthreads) in found.items():
        per_thread = max(1, cores // max(1, threads_on_host[host]))
        shares[address] = per_thread * nthreads
        client.run(_set_threads, per_thread, workers=[address])
    return shares


def _run(job):
    kind, src, dst, kwargs = job
    run = pelorin.mask_file if kind == "mask" else pelorin.change_file
    try:
        return run(src, dst, **kwargs)
    except OSError as error:
        return error


def run_files(client, kind, files, out_dir, *, suffix="", share=True, **kwargs):
    """pelorin-cli mask or change (kind) over files into out_dir, one Dask task per file.

    kwargs are those of pelorin.mask_file / change_file (find, write, tolerance, format, png_level,
    jpeg_quality, progressive, replace). Returns Results; a file that fails does not stop the others.
    """
    if kind not in ("mask", "change"):
        raise ValueError(f"kind must be 'mask' or 'change', not {kind!r}")
    files = list(files)
    outputs = [output_for(f, out_dir, suffix, kwargs.get("format")) for f in files]
    seen = {}
    for src, dst in zip(files, outputs):
        key = os.path.realpath(dst)
        if key in seen:
            raise ValueError(f"{seen[key]!r} and {src!r} would both be written to {dst!r}")
        seen[key] = src
    os.makedirs(out_dir, exist_ok=True)
    if share:
        share_cores(client)
    jobs = [(kind, os.fspath(src), dst, kwargs) for src, dst in zip(files, outputs)]
    keys = [f"pelorin-{kind}-{i}-{os.path.basename(dst)}" for i, dst in enumerate(outputs)]
    futures = client.map(_run, jobs, key=keys, pure=False)
    stats, failures = [], []
    for src, result in zip(files, client.gather(futures)):
        if isinstance(result, BaseException):
            failures.append((src, result))
        else:
            stats.append(result)
    return Results(stats, failures)


def mask_files(client, files, out_dir, find, tolerance=0, **kwargs):
    """pelorin-cli mask --find ... --out-dir out_dir files, one Dask task per file; see run_files."""
    return run_files(client, "mask", files, out_dir, find=find, tolerance=tolerance, **kwargs)


def change_files(client, files, out_dir, find, write=(255, 255, 255), tolerance=0, **kwargs):
    """pelorin-cli change --find ... --write ... --out-dir out_dir files; see run_files."""
    return run_files(client, "change", files, out_dir, find=find, write=write, tolerance=tolerance, **kwargs)


def stats_table(stats):
    """The lines pelorin-cli --stats prints: input, output, width, height, matched, tab-separated."""
    return "".join(f"{os.fsdecode(s.input)}\t{os.fsdecode(s.output)}\t{s.width}\t{s.height}\t{s.matched}\n"
                   for s in stats)
