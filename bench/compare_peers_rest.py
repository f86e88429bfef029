#!/usr/bin/env python3
"""Side-by-side timing of the tallygrid and proxmap workloads against R and SciPy.

Each workload draws its data from a fixed seed, times the export through its
C interface (ctypes, in this process) and the peer in a process of its own
(SciPy in /usr/bin/python3, R through Rscript) on the same values, and
reports seconds per call; the ratio project / peer is lower-is-better. Every
time is the best of a few batches, each long enough to outlast the clock's
resolution.

    /usr/bin/python3 bench/compare_peers_rest.py [--lib-dir build/release/lib]
                                                [--only SUBSTRING] [--quick]
                                                [--before OTHER_BUILD/lib]

prints name, project s, peer s and the ratio for each workload (and, with
--before, the time of an earlier build's libraries, in a process of its own). The module's
WORKLOADS list (dicts with name, project, peer, peer_name, target) is also
picked up by bench/compare_peers.py, whose options (library folder, quick
mode) then apply.

Peers are Debian's packages, not needed by the build or CI:
    apt-get install python3-numpy python3-scipy r-base-core r-cran-mass
"""

import argparse
import ctypes
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
from peer_timing import OPTIONS as _options
from peer_timing import PEER_PYTHON, best_seconds, data_file, library, r_seconds, scipy_seconds


_D = ctypes.POINTER(ctypes.c_double)
_I = ctypes.POINTER(ctypes.c_int)


# ---- data --------------------------------------------------------------------

def ordinal_pairs(k, n, seed):
    """n observations of two associated ordinal variables with k categories
    (the second is the first shifted by a uniform offset, clipped)."""
    rng = np.random.default_rng(seed)
    x = rng.integers(0, k, n)
    y = np.clip(x + rng.integers(-k // 4, k // 4, n), 0, k - 1)
    return x, y


def column_major_table(x, y, k):
    t = np.zeros((k, k))
    np.add.at(t, (x, y), 1.0)
    return np.asfortranarray(t).ravel(order="F")


def cloud(n, m, seed):
    """n points in m dimensions, uniform on [0, 10); point i is row i."""
    return np.random.default_rng(seed).uniform(0.0, 10.0, (n, m))


# ---- workloads ---------------------------------------------------------------

def _ordinal(export, peer_statement, peer_name, target):
    k, n = 200, 10 ** 6
    x, y = ordinal_pairs(k, n, 151)
    table = column_major_table(x, y, k)
    path = data_file("ordinal_%d_%d" % (k, n), np.concatenate([x, y]).astype(float))

    def project():
        lib = library("tallygrid")
        ptr = table.ctypes.data_as(_D)
        a, b = ctypes.c_double(), ctypes.c_double()
        if export == "Kendall":
            f = lib.Kendall
            f.restype = ctypes.c_double
            f.argtypes = [_D, ctypes.c_int, ctypes.c_int, _D]
            return best_seconds(lambda: f(ptr, k, k, ctypes.byref(a)))
        f = lib.Somers
        f.restype = None
        f.argtypes = [_D, ctypes.c_int, ctypes.c_int, _D, _D]
        return best_seconds(lambda: f(ptr, k, k, ctypes.byref(a), ctypes.byref(b)))

    def peer():
        return scipy_seconds("a, b = x[:%d], x[%d:]" % (n, n), peer_statement, path)

    return {"name": "%s, 200 x 200 table of 10^6" % export, "project": project, "peer": peer,
            "peer_name": peer_name, "target": target}


def _torgerson():
    n, m = 500, 10
    pts = cloud(n, m, 152)
    points = np.ascontiguousarray(pts).ravel()  # m coordinates per point
    path = data_file("torgerson_%d_%d" % (n, m), pts.ravel())
    d = np.zeros(n * n)
    b = np.zeros(n * n)
    coords = np.zeros(n * n)
    lam = np.zeros(n)

    def project():
        lib = library("proxmap")
        lib.DifferenceMatrix.restype = None
        lib.DifferenceMatrix.argtypes = [_D, _D, ctypes.c_int, ctypes.c_int, ctypes.c_int]
        lib.ScalarMatrix.restype = None
        lib.ScalarMatrix.argtypes = [_D, _D, ctypes.c_int]
        lib.Torgerson.restype = ctypes.c_int
        lib.Torgerson.argtypes = [_D, ctypes.c_int, _D, _D, _I]
        dims = ctypes.c_int()
        pp, dp, bp, cp, lp = (v.ctypes.data_as(_D) for v in (points, d, b, coords, lam))

        def chain():
            lib.DifferenceMatrix(pp, dp, m, n, 1)
            lib.ScalarMatrix(dp, bp, n)
            if lib.Torgerson(bp, n, cp, lp, ctypes.byref(dims)) != 0:
                raise RuntimeError("Torgerson failed")
        return best_seconds(chain)

    def peer():
        setup = "X <- matrix(x, %d, %d, byrow = TRUE)" % (n, m)
        return r_seconds(setup, "cmdscale(dist(X), k = %d, eig = TRUE)" % m, path, n * m)

    return {"name": "Torgerson chain, 500 points in 10-D", "project": project, "peer": peer,
            "peer_name": "R cmdscale(dist(X))", "target": 1.0}


def _kruskal():
    n, m, q, iterations = 200, 3, 2, 50
    pts = cloud(n, m, 153)
    start = np.ascontiguousarray(pts).ravel()
    path = data_file("kruskal_%d_%d" % (n, m), pts.ravel())
    points = start.copy()
    coords = np.zeros(n * n)
    lam = np.zeros(n)
    stress = np.zeros(iterations)

    def project():
        f = library("proxmap").Kruskal
        f.restype = ctypes.c_int
        f.argtypes = [_D, ctypes.c_int, ctypes.c_int, ctypes.c_int, _D, _D, ctypes.c_int,
                      ctypes.c_int, _I, _D, ctypes.c_double, ctypes.c_double]
        done = ctypes.c_int()
        pp, cp, lp, sp = (v.ctypes.data_as(_D) for v in (points, coords, lam, stress))

        def run():
            points[:] = start
            # Tolerance 0 and a small step: the full 50 iterations.
            f(pp, m, n, q, cp, lp, 1, iterations, ctypes.byref(done), sp, 1e-3, 0.0)
            if done.value != iterations:
                raise RuntimeError("Kruskal stopped after %d iterations" % done.value)
        return best_seconds(run)

    def peer():
        setup = "X <- matrix(x, %d, %d, byrow = TRUE); D <- dist(X)" % (n, m)
        return r_seconds(setup, "isoMDS(D, k = %d, maxit = %d, tol = 0, trace = FALSE)" % (q, iterations),
                         path, n * m)

    return {"name": "Kruskal, 200 points, 50 iterations", "project": project, "peer": peer,
            "peer_name": "R MASS::isoMDS", "target": 0.25}


def _freeman_halton():
    k, n, draws = 5, 200, 10 ** 5
    x, y = ordinal_pairs(k, n, 154)
    table = column_major_table(x, y, k)
    path = data_file("freeman_halton_%d_%d" % (k, n), table)

    def project():
        f = library("tallygrid").FreemanHaltonMC
        f.restype = ctypes.c_double
        f.argtypes = [_D, ctypes.c_int, ctypes.c_int, ctypes.c_double]
        ptr = table.ctypes.data_as(_D)
        return best_seconds(lambda: f(ptr, k, k, float(draws)))

    def peer():
        setup = "T <- matrix(x, %d, %d)" % (k, k)
        return r_seconds(setup, "fisher.test(T, simulate.p.value = TRUE, B = %d)" % draws, path, k * k)

    return {"name": "FreemanHaltonMC, 5 x 5, N = 200, B = 10^5", "project": project, "peer": peer,
            "peer_name": "R fisher.test(simulate.p.value = TRUE)", "target": 0.5}


WORKLOADS = [
    _ordinal("Kendall", "st.kendalltau(a, b)", "scipy.stats.kendalltau (expanded data)", 0.05),
    # Debian's scipy.stats.somersd (SciPy 1.10 with its NumPy) fails in its
    # p-value step, so Somers' d is timed against the same tau_b pair count.
    _ordinal("Somers", "st.kendalltau(a, b)", "scipy.stats.kendalltau (expanded data)", 0.05),
    _torgerson(),
    _kruskal(),
    _freeman_halton(),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--lib-dir", default=_options["lib_dir"],
                        help="folder of the built shared libraries (default build/release/lib)")
    parser.add_argument("--only", default="", help="run only workloads whose name contains this")
    parser.add_argument("--quick", action="store_true", help="one short batch per timing")
    parser.add_argument("--before", default="",
                        help="folder of an earlier build: its time is shown too (own process)")
    parser.add_argument("--project-only", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    _options["lib_dir"] = os.path.abspath(args.lib_dir)
    _options["quick"] = args.quick
    chosen = [w for w in WORKLOADS if not args.only or args.only in w["name"]]
    if args.project_only:
        for w in chosen:
            print(w["project"]())
        return 0

    def earlier(name):
        command = [PEER_PYTHON, os.path.abspath(__file__), "--lib-dir", args.before, "--only", name,
                   "--project-only"] + (["--quick"] if args.quick else [])
        out = subprocess.run(command, check=True, capture_output=True, text=True)
        return float(out.stdout.split()[-1])

    before = "  before s" if args.before else ""
    print("%-42s%s %12s %12s %7s %7s  %s" % ("workload", before, "project s", "peer s", "ratio", "target",
                                             "peer"))
    misses = 0
    for w in chosen:
        old = " %10.6f" % earlier(w["name"]) if args.before else ""
        ours = w["project"]()
        theirs = w["peer"]()
        ratio = ours / theirs
        mark = "" if ratio <= w["target"] else "  (above target)"
        misses += bool(mark)
        print("%-42s%s %12.6f %12.6f %7.3f %7s  %s%s" % (w["name"], old, ours, theirs, ratio, w["target"],
                                                        w["peer_name"], mark))
        sys.stdout.flush()
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
