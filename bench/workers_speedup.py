#!/usr/bin/env python3
"""Speed-up of spreading many samples over threads: one-sample tests of the
Python package on 10^4 samples of 1000 (a 10^4 x 1000 array, axis=1), with
workers=1 and workers=8, the two results checked to be identical.

    /usr/bin/python3 bench/workers_speedup.py            # after the release build
    /usr/bin/python3 bench/workers_speedup.py --samples 2000 --workers 4 --tests shapiro_francia

The exports are reentrant and ctypes releases the interpreter lock during each
call, so the threads run the exports side by side; what stays serial is the
package's own work per sample and the lock's hand-over after each call (a
few microseconds each). Threads therefore pay off for calls of tens of
microseconds and more (Shapiro-Francia, Anderson-Darling on 1000 values) and
lose for calls of a few (the moment tests), where the hand-overs dominate.
The package times the first samples on the calling thread and keeps to it
when a call takes under 20 microseconds, so workers=8 is never much slower
than one thread. The speed-up is also bounded by the cores the machine has
free.
"""
import argparse
import os
import sys
import time

import numpy as np

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))

from statlibs import bellshape  # noqa: E402


def best_of(repeats, f):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = f()
        times.append(time.perf_counter() - start)
    return min(times), result


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--samples", type=int, default=10000)
    p.add_argument("--size", type=int, default=1000)
    p.add_argument("--workers", type=int, default=8)
    p.add_argument("--repeats", type=int, default=3)
    p.add_argument("--tests", default="shapiro_francia,anderson_darling,d_agostino,skewness")
    args = p.parse_args(argv)
    data = np.random.default_rng(20270102).standard_normal((args.samples, args.size))
    print("%d samples of %d, %d cores reported by the system" % (args.samples, args.size,
                                                                 os.cpu_count() or 1))
    print("%-18s %12s %12s %9s" % ("test", "1 thread s", "%d threads s" % args.workers, "speed-up"))
    for name in args.tests.split(","):
        f = getattr(bellshape, name)
        serial, one = best_of(args.repeats, lambda: f(data, axis=1))
        threaded, many = best_of(args.repeats, lambda: f(data, axis=1, workers=args.workers))
        for a, b in zip(one, many):
            if not np.array_equal(a, b, equal_nan=True):
                raise SystemExit("%s: the threaded results differ" % name)
        print("%-18s %12.3f %12.3f %8.2fx" % (name, serial, threaded, serial / threaded))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
