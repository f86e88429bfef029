#!/usr/bin/env python3
"""Side-by-side timing of the suite's exports against R and SciPy.

Each workload draws its data from a fixed seed, writes it once to a file,
times the export through its C interface (ctypes, in this process) and the
peer in a process of its own (SciPy in /usr/bin/python3, R through Rscript)
on those same values, and prints seconds per call and the ratio
project / peer (lower is better). Every time is the best of a few batches,
each batch long enough to outlast the clock's resolution, and project and
peer alternate for a few rounds, so that a busy machine spoils as little as
possible; run it on a quiet machine anyway.

Usage:
    /usr/bin/python3 bench/compare_peers.py [--lib-dir build/release/lib]
                                           [--only SUBSTRING] [--quick] [--rounds N]

Peers are Debian's packages (not needed by the build or CI):
    apt-get install python3-numpy python3-scipy r-base-core r-cran-nortest r-cran-mass

Workload registry: WORKLOADS below is a list of Workload objects, each with
a `name`, `project()` and `peer()` (both return seconds per call on the same
fixed-seed data), a `peer_name` and a `target` ratio (or, for a workload
without a peer, a target in seconds). If bench/compare_peers_rest.py exists,
its WORKLOADS list (same shape; plain dicts with those keys work too) is run
after these. Both take their timing helpers (`library`, `best_seconds`,
`scipy_seconds`, `r_seconds`, `data_file`) from bench/peer_timing.py.
"""

import argparse
import ctypes
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
from peer_timing import OPTIONS as _options
from peer_timing import best_seconds, data_file, library, r_seconds, scipy_seconds


# ---- workloads of the bellshape library ----------------------------------------

class Workload:
    def __init__(self, name, project, peer, peer_name, target):
        self.name, self.project, self.peer = name, project, peer
        self.peer_name, self.target = peer_name, target


def normal_sample(n, seed):
    return np.random.default_rng(seed).normal(10.0, 2.0, n)


_D = ctypes.POINTER(ctypes.c_double)


def _univariate(export, n, seed):
    """project() timing a bellshape export f(const double*, int, double*)."""
    x = normal_sample(n, seed)

    def run():
        f = getattr(library("bellshape"), export)
        f.restype = ctypes.c_double
        f.argtypes = [_D, ctypes.c_int, _D]
        ptr = x.ctypes.data_as(_D)
        out = ctypes.c_double()
        return best_seconds(lambda: f(ptr, n, ctypes.byref(out)))

    return run, x


def _scipy(statement, x, key, setup=""):
    return lambda: scipy_seconds(setup, statement, data_file(key, x))


def _r(expression, x, key, setup=""):
    return lambda: r_seconds(setup, expression, data_file(key, x), len(x))


def _bellshape_workloads():
    million = 10 ** 6
    rows = []

    def add(name, export, n, seed, peer_factory, peer_name, target):
        project, x = _univariate(export, n, seed)
        rows.append(Workload(name, project, peer_factory(x, "%s_%d" % (export, n)) if peer_factory else None,
                             peer_name, target))

    add("AndersonDarlingTest, n = 10^6", "AndersonDarlingTest", million, 101,
        lambda x, k: _scipy("st.anderson(x)", x, k), "scipy.stats.anderson", 0.5)
    add("CramerVonMisesTest, n = 10^6", "CramerVonMisesTest", million, 102,
        lambda x, k: _r("cvm.test(x)", x, k), "nortest::cvm.test", 0.5)
    add("KolmogorovTest (Lilliefors), n = 10^6", "KolmogorovTest", million, 103,
        lambda x, k: _r("lillie.test(x)", x, k), "nortest::lillie.test", 0.5)

    xv = normal_sample(million, 104)

    def vasicek():
        f = library("bellshape").VasicekTest
        f.restype = ctypes.c_double
        f.argtypes = [_D, ctypes.c_int, ctypes.c_int, _D]
        ptr, out = xv.ctypes.data_as(_D), ctypes.c_double()
        return best_seconds(lambda: f(ptr, million, 3, ctypes.byref(out)))

    rows.append(Workload("VasicekTest, n = 10^6, m = 3", vasicek,
                         _scipy("st.differential_entropy(x, window_length=3, method='vasicek')",
                                xv, "VasicekTest_1000000"),
                         "scipy.stats.differential_entropy", 0.5))
    add("ShapiroFranciaTest, n = 5000", "ShapiroFranciaTest", 5000, 105,
        lambda x, k: _r("sf.test(x)", x, k), "nortest::sf.test", 0.5)
    add("ShapiroFranciaTest, n = 10^6 (seconds)", "ShapiroFranciaTest", million, 106,
        None, "(no peer: sf.test stops at 5000)", 1.0)
    # Already ahead; kept there.
    add("ShapiroWilkTest, n = 50", "ShapiroWilkTest", 50, 107,
        lambda x, k: _scipy("st.shapiro(x)", x, k), "scipy.stats.shapiro", 1.0)
    add("JarqueBeraTest, n = 10^6", "JarqueBeraTest", million, 108,
        lambda x, k: _scipy("st.jarque_bera(x)", x, k), "scipy.stats.jarque_bera", 1.0)
    add("SkewnessTest, n = 10^6", "SkewnessTest", million, 109,
        lambda x, k: _scipy("st.skewtest(x)", x, k), "scipy.stats.skewtest", 1.0)

    # Mardia's skewness on 2000 observations of 5 variables (column-major); the
    # peer is the same double sum in numpy, its cubes as products g*g*g (g**3
    # would call pow on every element).
    n, p = 2000, 5
    xm = normal_sample(n * p, 110)

    def mardia():
        f = library("bellshape").MardiaSkewnessTest
        f.restype = ctypes.c_double
        f.argtypes = [_D, ctypes.c_int, ctypes.c_int, _D]
        ptr, out = xm.ctypes.data_as(_D), ctypes.c_double()
        return best_seconds(lambda: f(ptr, n, p, ctypes.byref(out)))

    mardia_setup = "\n".join([
        "X = x.reshape(%d, -1).T" % p,
        "def mardia(X):",
        "    C = X - X.mean(axis=0)",
        "    G = C @ np.linalg.inv(np.cov(X, rowvar=False)) @ C.T",
        "    return (G * G * G).sum()",
    ])
    rows.append(Workload("MardiaSkewnessTest, n = 2000, p = 5", mardia,
                         _scipy("mardia(X)", xm, "Mardia_2000_5", mardia_setup),
                         "numpy (same sum, g*g*g)", 0.3))
    return rows


WORKLOADS = _bellshape_workloads()


# ---- driver ------------------------------------------------------------------

def _field(w, key):
    return w[key] if isinstance(w, dict) else getattr(w, key)


def _optional(w, key, default=None):
    if isinstance(w, dict):
        return w.get(key, default)
    return getattr(w, key, default)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--lib-dir", default=_options["lib_dir"],
                        help="folder of the built shared libraries (default build/release/lib)")
    parser.add_argument("--only", default="", help="run only workloads whose name contains this")
    parser.add_argument("--quick", action="store_true", help="one short batch per timing")
    parser.add_argument("--rounds", type=int, default=3,
                        help="alternating rounds of project and peer timing (default 3)")
    args = parser.parse_args()
    _options["lib_dir"] = os.path.abspath(args.lib_dir)
    _options["quick"] = args.quick

    workloads = list(WORKLOADS)
    sys.path.insert(0, HERE)
    try:
        import compare_peers_rest
    except ImportError:
        compare_peers_rest = None
    if compare_peers_rest is not None:
        workloads += list(compare_peers_rest.WORKLOADS)

    print("%-42s %12s %12s %7s %7s  %s" % ("workload", "project s", "peer s", "ratio", "target", "peer"))
    misses = 0
    for w in workloads:
        name = _field(w, "name")
        if args.only and args.only not in name:
            continue
        peer = _optional(w, "peer")
        target = _optional(w, "target")
        peer_name = _optional(w, "peer_name", "")
        # Project and peer alternate for a few rounds and each keeps its best,
        # so that a burst of load on a shared machine hits both alike.
        ours, theirs = float("inf"), float("inf") if peer else None
        for _ in range(1 if args.quick else args.rounds):
            ours = min(ours, _field(w, "project")())
            if peer:
                theirs = min(theirs, peer())
        if theirs:
            ratio = ours / theirs
            mark = "" if target is None or ratio <= target else "  (above target)"
            print("%-42s %12.6f %12.6f %7.3f %7s  %s%s" % (name, ours, theirs, ratio,
                                                          target if target is not None else "-",
                                                          peer_name, mark))
        else:
            ratio = None
            mark = "" if target is None or ours <= target else "  (above target)"
            print("%-42s %12.6f %12s %7s %7s  %s%s" % (name, ours, "-", "-",
                                                      ("%gs" % target) if target is not None else "-",
                                                      peer_name, mark))
        misses += bool(mark)
        sys.stdout.flush()
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
