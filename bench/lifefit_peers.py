#!/usr/bin/python3
"""Times lifefit's procedures and their peers on the same data in one run:
statsmodels' SurvfuncRight (product-limit curve) and survdiff (two-sample
tests), R's coxph (proportional hazards, Breslow ties), and lifefit through
ctypes. The machine is shared, so each timing is the best of several runs
and only the ratios are meant to be compared.

    /usr/bin/python3 bench/lifefit_peers.py build/release/lib

Needs Debian's python3-numpy, python3-statsmodels, r-base-core and
r-cran-survival."""
import ctypes
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from statsmodels.duration.survfunc import SurvfuncRight, survdiff

LIB = ctypes.CDLL(os.path.join(sys.argv[1] if len(sys.argv) > 1 else ".", "liblifefit.so"))
P = ctypes.POINTER(ctypes.c_double)
PI = ctypes.POINTER(ctypes.c_int)
for name in ("CoxTest", "GehanTest"):
    getattr(LIB, name).restype = ctypes.c_double
LIB.CoxHazard.restype = ctypes.c_int


def ptr(a):
    return a.ctypes.data_as(P)


def best(f, repeat):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return min(times)


def lifetimes(rng, n, censored=0.3):
    t = np.round(np.exp(np.log(10.0) + 0.8 * rng.standard_normal(n)) * 100.0) / 100.0 + 0.01
    s = (rng.random(n) >= censored).astype(float)
    return t, s


def row(what, ours, peer, peer_name):
    print(f"{what:<34} lifefit {ours * 1e3:9.2f} ms   {peer_name:<22} {peer * 1e3:9.2f} ms   ratio {ours / peer:6.3f}")


def main():
    rng = np.random.default_rng(20261223)

    # Product-limit curve, n = 10^6, sorted.
    n = 1_000_000
    t, s = lifetimes(rng, n)
    order = np.argsort(t, kind="stable")
    t, s = np.ascontiguousarray(t[order]), np.ascontiguousarray(s[order])
    out = [np.empty(n) for _ in range(5)]
    m = ctypes.c_int(0)

    def survive():
        LIB.Survive(ptr(t), ptr(s), n, ptr(out[0]), ptr(out[1]), ctypes.byref(m),
                    ctypes.c_double(0.95), ptr(out[2]), ptr(out[3]), ptr(out[4]))

    def hazard():
        LIB.Hazard(ptr(t), ptr(s), n, ptr(out[0]), ptr(out[1]), ctypes.byref(m),
                   ctypes.c_double(0.95), ptr(out[2]), ptr(out[3]), ptr(out[4]))
    peer = best(lambda: SurvfuncRight(t, s), 5)
    row("Survive, n = 1e6", best(survive, 10), peer, "SurvfuncRight")
    row("Hazard, n = 1e6", best(hazard, 10), peer, "SurvfuncRight")

    # Two samples of 10^5.
    n = 100_000
    t1, s1 = lifetimes(rng, n)
    t2, s2 = lifetimes(rng, n)
    pooled_t = np.concatenate([t1, t2])
    pooled_s = np.concatenate([s1, s2])
    group = np.concatenate([np.zeros(n), np.ones(n)])
    prob = ctypes.c_double(0.0)
    peer = best(lambda: survdiff(pooled_t, pooled_s, group), 5)
    peer_gb = best(lambda: survdiff(pooled_t, pooled_s, group, weight_type="gb"), 5)
    row("CoxTest, 2 x 1e5", best(lambda: LIB.CoxTest(ptr(t1), ptr(s1), n, ptr(t2), ptr(s2), n,
                                                      ctypes.byref(prob)), 5), peer, "survdiff (log-rank)")
    row("GehanTest, 2 x 1e5", best(lambda: LIB.GehanTest(ptr(t1), ptr(s1), n, ptr(t2), ptr(s2), n,
                                                          ctypes.byref(prob)), 5), peer_gb, "survdiff (gb)")

    # Proportional hazards, n = 10^4, p = 5.
    n, p = 10_000, 5
    t, s = lifetimes(rng, n)
    x = rng.standard_normal((n, p))
    xc = np.asfortranarray(x).ravel(order="F")
    beta, info, it = np.empty(p), np.empty(p), ctypes.c_int(0)
    ours = best(lambda: LIB.CoxHazard(ptr(t), ptr(s), ptr(xc), ptr(beta), ptr(info), n, p,
                                      ctypes.byref(it)), 10)
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "cox.csv")
        np.savetxt(path, np.column_stack([t, s, x]), delimiter=",", fmt="%.17g")
        script = (
            "suppressMessages(library(survival));"
            f"d <- read.csv('{path}', header = FALSE);"
            "f <- Surv(d[[1]], d[[2]]) ~ V3 + V4 + V5 + V6 + V7;"
            "b <- Inf; for (r in 1:10) { e <- system.time(fit <- coxph(f, data = d, ties = 'breslow'))[['elapsed']]; b <- min(b, e) };"
            "cat(b, coef(fit), '\\n')")
        r = subprocess.run(["Rscript", "-e", script], capture_output=True, text=True, check=True)
        fields = r.stdout.split()
        peer = float(fields[0])
        coef = np.array([float(v) for v in fields[1:]])
    row("CoxHazard, n = 1e4, p = 5", ours, max(peer, 1e-3), "coxph (R)")
    print(f"  largest |beta - coxph beta| = {np.max(np.abs(beta - coef)):.2e}")

    # Searched fits, n = 10^4, 30 % censored, 20 grid points (no peer).
    n = 10_000
    t, s = lifetimes(rng, n)
    grid = 1.0 + 2.0 * np.arange(20.0)
    freq = np.empty(20)
    a, b, c = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
    for name in ("GammaFitting", "LognormalFitting", "LoglogisticFitting"):
        f = getattr(LIB, name)
        el = best(lambda: f(ptr(t), ptr(s), n, ptr(freq), ptr(grid), 20, ctypes.byref(a),
                            ctypes.byref(b), ctypes.byref(c)), 3)
        print(f"{name + ', n = 1e4':<34} lifefit {el * 1e3:9.2f} ms")


if __name__ == "__main__":
    main()
