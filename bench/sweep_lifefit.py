#!/usr/bin/python3
"""Size sweeps of lifefit's searched fits against R: LognormalFitting and
LoglogisticFitting against survival::survreg (intercept only, the same
distribution), GammaFitting against fitdistrplus::fitdistcens (right-censored
gamma). The data are those of bench/lifefit_peers.py: lognormal-ish times on
a grid of 0.01, 30 % censored at random, with 20 grid points for the fitted
frequencies.

    taskset -c 6,7 /usr/bin/python3 bench/sweep_lifefit.py [--sizes 1e3,1e4] [--only Gamma]

Needs Debian's python3-numpy, r-base-core, r-cran-survival and
r-cran-fitdistrplus (the last only here, not to build or test)."""

import ctypes
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_timing  # noqa: E402
import size_sweep  # noqa: E402

P = ctypes.POINTER(ctypes.c_double)
SIZES = [1000, 10000, 100000, 1000000]
GRID = 1.0 + 2.0 * np.arange(20.0)

PEERS = {
    "LognormalFitting": ("survreg (R)", "library(survival)",
                         "survreg(Surv(times, status) ~ 1, dist = 'lognormal')"),
    "LoglogisticFitting": ("survreg (R)", "library(survival)",
                           "survreg(Surv(times, status) ~ 1, dist = 'loglogistic')"),
    "GammaFitting": ("fitdistcens (R)",
                     "suppressMessages(library(fitdistrplus)); d <- data.frame(left = times, right = ifelse(status == 1, times, NA))",
                     "suppressWarnings(fitdistcens(d, 'gamma'))"),
}


def lifetimes(n, censored=0.3):
    rng = np.random.default_rng(20261223 + n)
    t = np.round(np.exp(np.log(10.0) + 0.8 * rng.standard_normal(n)) * 100.0) / 100.0 + 0.01
    s = (rng.random(n) >= censored).astype(float)
    return t, s


def timer(name):
    label, setup, expression = PEERS[name]

    def time(n):
        t, s = lifetimes(n)
        lib = peer_timing.library("lifefit")
        f = getattr(lib, name)
        freq = np.empty(GRID.size)
        a, b, c = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
        tp, sp = t.ctypes.data_as(P), s.ctypes.data_as(P)
        fp, gp = freq.ctypes.data_as(P), GRID.ctypes.data_as(P)
        ours = peer_timing.best_seconds(
            lambda: f(tp, sp, n, fp, gp, GRID.size, ctypes.byref(a), ctypes.byref(b), ctypes.byref(c)))
        path = peer_timing.data_file("lifefit_%d" % n, np.concatenate([t, s]))
        split = "times <- x[1:%d]; status <- x[%d:%d]; " % (n, n + 1, 2 * n)
        peer = peer_timing.r_seconds(split + setup, expression, path, 2 * n)
        return ours, peer

    return time


SWEEPS = [
    size_sweep.Sweep("LognormalFitting, 30 % censored", SIZES, timer("LognormalFitting"),
                     PEERS["LognormalFitting"][0], natural=1.0, target=0.5),
    size_sweep.Sweep("LoglogisticFitting, 30 % censored", SIZES, timer("LoglogisticFitting"),
                     PEERS["LoglogisticFitting"][0], natural=1.0, target=0.5),
    size_sweep.Sweep("GammaFitting, 30 % censored", SIZES, timer("GammaFitting"),
                     PEERS["GammaFitting"][0], natural=1.0, target=0.3),
]

if __name__ == "__main__":
    sys.exit(size_sweep.main(SWEEPS))
