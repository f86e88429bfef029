#!/usr/bin/python3
"""Size sweeps of the proportional-hazards fit and of the ordinal table measures.

CoxHazard, p = 5, 30 % censored, times rounded to hundredths (so ties grow
with n), against R's coxph (Breslow ties) on the same data, once with the
times in increasing order and once in random order. Kendall and Somers on
k x k tables of 10^6 observations of two associated ordinal variables,
against scipy.stats.kendalltau on the expanded observations (Debian's
somersd fails in its p-value step, so Somers' d is timed against the same
pair count); the aim there is k = 2000 under 10 ms.

    taskset -c 6,7 /usr/bin/python3 bench/sweep_cox_tables.py [--lib-dir DIR] [--only Cox]
"""

import ctypes
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import size_sweep  # noqa: E402
from peer_timing import best_seconds, data_file, library, r_seconds, scipy_seconds  # noqa: E402

_D = ctypes.POINTER(ctypes.c_double)
_I = ctypes.POINTER(ctypes.c_int)
P = 5


def _lifetimes(n, ordered):
    rng = np.random.default_rng(20270102 + n)
    t = np.round(np.exp(np.log(10.0) + 0.8 * rng.standard_normal(n)) * 100.0) / 100.0 + 0.01
    s = (rng.random(n) >= 0.3).astype(float)
    x = rng.standard_normal((n, P))
    if ordered:
        o = np.argsort(t, kind="stable")
        t, s, x = t[o], s[o], x[o]
    return np.ascontiguousarray(t), np.ascontiguousarray(s), x


def _cox(ordered):
    def time(n):
        t, s, x = _lifetimes(n, ordered)
        xc = np.asfortranarray(x).ravel(order="F")
        beta, info, it = np.empty(P), np.empty(P), ctypes.c_int(0)
        f = library("lifefit").CoxHazard
        f.restype = ctypes.c_int
        f.argtypes = [_D, _D, _D, _D, _D, ctypes.c_int, ctypes.c_int, _I]
        args = [a.ctypes.data_as(_D) for a in (t, s, xc, beta, info)]
        project = best_seconds(lambda: f(*args, n, P, ctypes.byref(it)))
        key = "cox_%s_%d" % ("sorted" if ordered else "unsorted", n)
        path = data_file(key, np.column_stack([t, s, x]).ravel(order="F"))
        setup = ("suppressMessages(library(survival)); m <- matrix(x, ncol = %d); "
                 "tt <- m[, 1]; ss <- m[, 2]; X <- m[, -(1:2)]" % (P + 2))
        peer = r_seconds(setup, "coxph(Surv(tt, ss) ~ X, ties = 'breslow')", path, n * (P + 2))
        return project, peer
    return time


def _ordinal_table(k, n=10 ** 6):
    rng = np.random.default_rng(151 + k)
    a = rng.integers(0, k, n)
    b = np.clip(a + rng.integers(-k // 4, k // 4, n), 0, k - 1)
    table = np.zeros((k, k))
    np.add.at(table, (a, b), 1.0)
    return a, b, np.asfortranarray(table).ravel(order="F")


def _ordinal(export):
    def time(k):
        n = 10 ** 6
        a, b, table = _ordinal_table(k, n)
        lib = library("tallygrid")
        ptr = table.ctypes.data_as(_D)
        u, v = ctypes.c_double(), ctypes.c_double()
        if export == "Kendall":
            f = lib.Kendall
            f.restype = ctypes.c_double
            f.argtypes = [_D, ctypes.c_int, ctypes.c_int, _D]
            project = best_seconds(lambda: f(ptr, k, k, ctypes.byref(u)))
        else:
            f = lib.Somers
            f.restype = None
            f.argtypes = [_D, ctypes.c_int, ctypes.c_int, _D, _D]
            project = best_seconds(lambda: f(ptr, k, k, ctypes.byref(u), ctypes.byref(v)))
        path = data_file("ordinal_sweep_%d_%d" % (k, n), np.concatenate([a, b]).astype(float))
        peer = scipy_seconds("a, b = x[:%d], x[%d:]" % (n, n), "st.kendalltau(a, b)", path)
        return project, peer
    return time


COX_SIZES = [10 ** 4, 10 ** 5, 3 * 10 ** 5, 10 ** 6]
TABLE_SIZES = [200, 632, 1000, 2000]

SWEEPS = [
    size_sweep.Sweep("CoxHazard, p = 5, sorted times", COX_SIZES, _cox(True), "R coxph (Breslow)",
                     natural=1.0, target=0.1, exponent_target=1.15),
    size_sweep.Sweep("CoxHazard, p = 5, unsorted times", COX_SIZES, _cox(False), "R coxph (Breslow)",
                     natural=1.0, target=0.1, exponent_target=1.15),
    size_sweep.Sweep("Kendall, k x k table of 10^6 (aim: k = 2000 under 10 ms)", TABLE_SIZES,
                     _ordinal("Kendall"), "scipy.stats.kendalltau (expanded data)", natural=2.0,
                     exponent_target=2.1, size_name="k"),
    size_sweep.Sweep("Somers, k x k table of 10^6 (aim: k = 2000 under 10 ms)", TABLE_SIZES,
                     _ordinal("Somers"), "scipy.stats.kendalltau (expanded data)", natural=2.0,
                     exponent_target=2.1, size_name="k"),
]

if __name__ == "__main__":
    sys.exit(size_sweep.main(SWEEPS))
