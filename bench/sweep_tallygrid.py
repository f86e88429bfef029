#!/usr/bin/env python3
"""Size sweep of FreemanHaltonMC against R's fisher.test(simulate.p.value = TRUE).

5 x 5 tables of two associated ordinal variables with N observations, B = 10^4
tables drawn at each N; then the 5 x 5, N = 200, B = 10^5 row of
compare_peers_rest.py as a check of the small-table path.

    /usr/bin/python3 bench/sweep_tallygrid.py [--sizes 2e4,2e5] [--quick]

The method's cost per table is (R - 1)(C - 1) conditional draws, each a walk
outward from the conditional mode whose length grows as the cell's standard
deviation, sqrt(N); the log-factorial table adds N logarithms per call.
"""

import ctypes
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import size_sweep  # noqa: E402
from peer_timing import best_seconds, data_file, library, r_seconds  # noqa: E402

_D = ctypes.POINTER(ctypes.c_double)


def _table(k, n, seed):
    """A k x k table (column-major) of n observations of two associated
    ordinal variables: the second is the first shifted by a uniform offset,
    clipped (the data of compare_peers_rest.py)."""
    rng = np.random.default_rng(seed)
    x = rng.integers(0, k, n)
    y = np.clip(x + rng.integers(-k // 4, k // 4, n), 0, k - 1)
    t = np.zeros((k, k))
    np.add.at(t, (x, y), 1.0)
    return np.asfortranarray(t).ravel(order="F")


def _freeman_halton(draws, seed):
    k = 5

    def time(n):
        table = _table(k, n, seed)
        path = data_file("sweep_freeman_halton_%d_%d_%d" % (k, n, seed), table)
        f = library("tallygrid").FreemanHaltonMC
        f.restype = ctypes.c_double
        f.argtypes = [_D, ctypes.c_int, ctypes.c_int, ctypes.c_double]
        ptr = table.ctypes.data_as(_D)
        project = best_seconds(lambda: f(ptr, k, k, float(draws)))
        setup = "T <- matrix(x, %d, %d)" % (k, k)
        peer = r_seconds(setup, "fisher.test(T, simulate.p.value = TRUE, B = %d)" % draws, path, k * k)
        return project, peer

    return time


SWEEPS = [
    size_sweep.Sweep("FreemanHaltonMC, 5 x 5, B = 10^4", [20000, 50000, 100000, 200000],
                     _freeman_halton(10 ** 4, 154), "R fisher.test(simulate.p.value = TRUE)",
                     natural=0.5, target=0.5, size_name="N"),
    size_sweep.Sweep("FreemanHaltonMC, 5 x 5, B = 10^5 (small tables)", [200],
                     _freeman_halton(10 ** 5, 154), "R fisher.test(simulate.p.value = TRUE)",
                     natural=0.5, target=0.5, size_name="N"),
]

if __name__ == "__main__":
    sys.exit(size_sweep.main(SWEEPS))
