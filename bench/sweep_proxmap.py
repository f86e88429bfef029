#!/usr/bin/env python3
"""Size sweep of classical scaling on full-rank distances.

Torgerson on the double-centred squared city-block distances of n points
uniform on [0, 10)^10 (fixed seed): city-block distances are not Euclidean,
so B has full rank and every eigenvalue is needed. The project's time is the
export alone (B formed once beforehand); the peers are numpy's `eigh` on the
same B (a tridiagonal method, its time the floor for any dense solver) and R
`cmdscale` from the distances (its own centring, then LAPACK's dsyevr). The
Jacobi method's natural exponent is 3: about n^2/2 rotations per sweep of
O(n) each, and a number of sweeps that grows slowly with n. Run alone or
through bench/compare_sizes.py; the n = 2000 row takes minutes:

    taskset -c 6,7 /usr/bin/python3 bench/sweep_proxmap.py [--only cmdscale] [--sizes 500,1000]
"""

import ctypes
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import size_sweep  # noqa: E402
from peer_timing import best_seconds, data_file, library, r_seconds, scipy_seconds  # noqa: E402

_D = ctypes.POINTER(ctypes.c_double)
_I = ctypes.POINTER(ctypes.c_int)

DIMENSIONS = 10
CITY_BLOCK = 2  # any metric code but 1


def _products(n):
    """Points (row i is point i) and B of their city-block distances, as the export sees it."""
    pts = np.random.default_rng(2500 + n).uniform(0.0, 10.0, (n, DIMENSIONS))
    lib = library("proxmap")
    lib.DifferenceMatrix.restype = None
    lib.DifferenceMatrix.argtypes = [_D, _D, ctypes.c_int, ctypes.c_int, ctypes.c_int]
    lib.ScalarMatrix.restype = None
    lib.ScalarMatrix.argtypes = [_D, _D, ctypes.c_int]
    points = np.ascontiguousarray(pts).ravel()
    d = np.zeros(n * n)
    b = np.zeros(n * n)
    lib.DifferenceMatrix(points.ctypes.data_as(_D), d.ctypes.data_as(_D), DIMENSIONS, n, CITY_BLOCK)
    lib.ScalarMatrix(d.ctypes.data_as(_D), b.ctypes.data_as(_D), n)
    return pts, b


_PROJECT = {}  # seconds per size, shared by both sweeps: the slow side is timed once


def _project(n, b):
    if n in _PROJECT:
        return _PROJECT[n]
    lib = library("proxmap")
    lib.Torgerson.restype = ctypes.c_int
    lib.Torgerson.argtypes = [_D, ctypes.c_int, _D, _D, _I]
    coords = np.zeros(n * n)
    lam = np.zeros(n)
    dims = ctypes.c_int()
    bp, cp, lp = (v.ctypes.data_as(_D) for v in (b, coords, lam))

    def call():
        if lib.Torgerson(bp, n, cp, lp, ctypes.byref(dims)) != 0:
            raise RuntimeError("Torgerson failed")
    if n < 1000:
        _PROJECT[n] = best_seconds(call)
    else:  # one call takes seconds to minutes: timed once
        start = time.perf_counter()
        call()
        _PROJECT[n] = time.perf_counter() - start
    return _PROJECT[n]


def _eigh(n):
    _, b = _products(n)
    project = _project(n, b)
    setup = "B = x.reshape(%d, %d)" % (n, n)
    peer = scipy_seconds(setup, "np.linalg.eigh(B)", data_file("sweep_torgerson_b_%d" % n, b))
    return project, peer


def _cmdscale(n):
    pts, b = _products(n)
    project = _project(n, b)
    setup = "X <- matrix(x, %d, %d, byrow = TRUE)" % (n, DIMENSIONS)
    peer = r_seconds(setup, "cmdscale(dist(X, 'manhattan'), k = %d, eig = TRUE)" % (n - 1),
                     data_file("sweep_torgerson_x_%d" % n, pts.ravel()), n * DIMENSIONS)
    return project, peer


SIZES = [500, 1000, 1400, 2000]
SWEEPS = [
    size_sweep.Sweep("Torgerson, full-rank city-block distances", SIZES, _eigh, "numpy eigh of B",
                     3.0, exponent_target=3.2),
    size_sweep.Sweep("Torgerson, full-rank city-block distances (cmdscale)", SIZES, _cmdscale,
                     "R cmdscale(dist(X, 'manhattan'), k = n - 1)", 3.0, exponent_target=3.2),
]

if __name__ == "__main__":
    sys.exit(size_sweep.main(SWEEPS))
