#!/usr/bin/env python3
"""One test over many samples, timed every way the package offers: the
serial loop of Python calls, the native batch loop (one thread and four),
Dask with 1, 2 and 4 worker processes on this machine, and the loop of
direct calls in C (bench/batch_c_loop.c, compiled here with cc) as the
floor. Two workloads: 10^6 samples of 50 through Shapiro-Wilk and 10^5
samples of 1000 through Shapiro-Francia (Shapiro-Wilk takes at most 50).

Dask is timed two ways: with the samples already on the workers (generated
there and persisted, as data that live on a cluster) and with the samples in
this process, sent to the workers with the computation. Each time is the
best of --repeats runs; the serial Python loop runs once (over --loop-share
of the samples when that is below 1, scaled up).

    cmake --workflow --preset release
    /usr/bin/python3 bench/batch_bench.py            # --quick: a tenth of the samples
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))
os.environ.setdefault("STATLIBS_LIBRARY_PATH", os.path.join(ROOT, "build", "release", "lib"))

import numpy as np  # noqa: E402

from statlibs import batch, bellshape  # noqa: E402

WORKLOADS = [("ShapiroWilkTest", "shapiro_wilk", 10**6, 50),
             ("ShapiroFranciaTest", "shapiro_francia", 10**5, 1000)]


def best(f, repeats):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return min(times)


def c_loop(export, x, repeats, work):
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        return None
    exe = os.path.join(work, "batch_c_loop")
    if not os.path.exists(exe):
        subprocess.run([cc, "-O2", "-o", exe, os.path.join(ROOT, "bench", "batch_c_loop.c"), "-ldl"],
                       check=True)
    data = os.path.join(work, "samples.bin")
    x.tofile(data)
    out = subprocess.run([exe, os.environ["STATLIBS_LIBRARY_PATH"].split(os.pathsep)[0], export, data,
                          str(x.shape[0]), str(x.shape[1]), str(repeats)],
                         check=True, capture_output=True, text=True).stdout.split()
    os.remove(data)
    return float(out[0])


def dask_times(test, x, count, n, workers, repeats, seed):
    import dask.array as da
    from distributed import Client, LocalCluster, wait

    import statlibs.dask as sdask

    chunk = max(1, 2**21 // n)   # blocks of about 16 MB
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        # Samples generated on the workers and kept there.
        on_workers = da.random.RandomState(seed).normal(size=(count, n), chunks=(chunk, n))
        on_workers = client.persist(on_workers)
        client.wait_for_workers(workers)
        wait(on_workers)
        resident = best(lambda: sdask.rows(test, on_workers, scheduler=client).compute(), repeats)
        # Samples in this process, sent to the workers by each call.
        sent = best(lambda: sdask.rows(test, x, scheduler=client).compute(), repeats)
    return resident, sent


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--quick", action="store_true", help="a tenth of the samples")
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--loop-share", type=float, default=1.0,
                    help="share of the samples the serial Python loop runs over (scaled up)")
    ap.add_argument("--workers", type=int, nargs="*", default=[1, 2, 4])
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="statlibs-batch-bench-")
    rng = np.random.default_rng(12345)
    print("%-22s %10s %10s" % ("", "seconds", "speed-up"))
    try:
        for export, name, count, n in WORKLOADS:
            if args.quick:
                count //= 10
            test = getattr(bellshape, name)
            x = rng.normal(size=(count, n))
            rows = {}
            share = max(1, int(count * args.loop_share))
            t0 = time.perf_counter()
            for row in x[:share]:
                test(row)
            rows["Python loop"] = (time.perf_counter() - t0) * count / share
            rows["native batch"] = best(lambda: batch.rows(test, x), args.repeats)
            rows["native, 4 threads"] = best(lambda: batch.rows(test, x, workers=4), args.repeats)
            for w in args.workers:
                resident, sent = dask_times(test, x, count, n, w, args.repeats, 7)
                rows["Dask %d, data there" % w] = resident
                rows["Dask %d, data sent" % w] = sent
            c = c_loop(export, x, args.repeats, work)
            if c is not None:
                rows["C loop (floor)"] = c
            print("%s: %d samples of %d" % (name, count, n))
            base = rows["Python loop"]
            for label, t in rows.items():
                print("  %-20s %10.3f %9.1fx" % (label, t, base / t))
            if c is not None:
                print("  native batch / C loop: %.2f" % (rows["native batch"] / c))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
