#!/usr/bin/env python3
"""Size sweeps of the bellshape workloads that trail their peers.

Mardia's skewness on n observations of 5 variables against the same double
sum in numpy (products g*g*g, as the export forms them, not g**3, which calls
pow on every element), and Shapiro-Francia against nortest::sf.test up to its
largest sample, 5000. Run alone or through bench/compare_sizes.py:

    taskset -c 6,7 /usr/bin/python3 bench/sweep_bellshape.py [--only Mardia] [--sizes 500,2000]
"""

import ctypes
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import size_sweep  # noqa: E402
from peer_timing import best_seconds, data_file, library, r_seconds, scipy_seconds  # noqa: E402

_D = ctypes.POINTER(ctypes.c_double)

MARDIA_P = 5

# The peer's whole computation: centring, covariance (divisor n - 1), its
# inverse, every Mahalanobis product and the sum of their cubes.
_MARDIA_SETUP = "\n".join([
    "X = x.reshape(%d, -1).T" % MARDIA_P,
    "def mardia(X):",
    "    C = X - X.mean(axis=0)",
    "    G = C @ np.linalg.inv(np.cov(X, rowvar=False)) @ C.T",
    "    return (G * G * G).sum()",
])


def _mardia(n):
    x = np.random.default_rng(2300 + n).normal(10.0, 2.0, n * MARDIA_P)
    f = library("bellshape").MardiaSkewnessTest
    f.restype = ctypes.c_double
    f.argtypes = [_D, ctypes.c_int, ctypes.c_int, _D]
    ptr, out = x.ctypes.data_as(_D), ctypes.c_double()
    project = best_seconds(lambda: f(ptr, n, MARDIA_P, ctypes.byref(out)))
    peer = scipy_seconds(_MARDIA_SETUP, "mardia(X)", data_file("sweep_mardia_%d" % n, x))
    return project, peer


def _shapiro_francia(n):
    x = np.random.default_rng(2400 + n).normal(10.0, 2.0, n)
    f = library("bellshape").ShapiroFranciaTest
    f.restype = ctypes.c_double
    f.argtypes = [_D, ctypes.c_int, _D]
    ptr, out = x.ctypes.data_as(_D), ctypes.c_double()
    project = best_seconds(lambda: f(ptr, n, ctypes.byref(out)))
    peer = r_seconds("", "sf.test(x)", data_file("sweep_sf_%d" % n, x), n)
    return project, peer


SWEEPS = [
    size_sweep.Sweep("MardiaSkewnessTest, p = 5", [500, 1000, 2000, 4000], _mardia,
                     "numpy, the same double sum with g*g*g", 2.0, target=0.3),
    size_sweep.Sweep("ShapiroFranciaTest", [1000, 2000, 5000], _shapiro_francia,
                     "nortest::sf.test", 1.0, target=0.5),
]

if __name__ == "__main__":
    sys.exit(size_sweep.main(SWEEPS))
