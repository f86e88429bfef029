#!/usr/bin/env python3
"""Reference values for shapiro_test.cpp: a direct transcription of the
Shapiro-Wilk W and Shapiro-Francia W' formulas in plain Python, reading the
coefficient and normalising tables from bellshape/data/*.csv. Phi is taken
from math.erfc; the Blom scores use the same bisection for the normal
quantile as the library (bracket [-9, 9], stop at width 1e-6, return the last
midpoint), since that bisection, not the exact quantile, defines W'.

    python3 tests/bellshape/reference_shapiro.py
"""
import csv
import math
import os

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bellshape", "data")


def phi(z):
    return 0.5 * math.erfc(-z / math.sqrt(2.0))


def quantile_bisect(p):
    lo, hi = -9.0, 9.0
    while True:
        f_lo = p - phi(lo)
        mid = (lo + hi) * 0.5
        s = (p - phi(mid)) * f_lo
        if s == 0:
            return mid
        if s > 0:
            lo = mid
        else:
            hi = mid
        if not abs(lo - hi) > 1e-6:
            return mid


COEF = {}
with open(os.path.join(DATA, "shapiro_wilk_coefficients.csv")) as f:
    for r in csv.DictReader(f):
        COEF.setdefault(int(r["n"]), []).append(float(r["a"]))
with open(os.path.join(DATA, "shapiro_wilk_normalising.csv")) as f:
    NORM = {int(r["n"]): (float(r["g"]), float(r["delta"]), float(r["epsilon"]))
            for r in csv.DictReader(f)}


def shapiro_wilk(x):
    y = sorted(x)
    n = len(y)
    a = COEF[n]
    g, delta, eps = NORM[n]
    mean = sum(y) / n
    ss = sum((v - mean) ** 2 for v in y)
    b = sum((y[n - 1 - i] - y[i]) * a[i] for i in range(n // 2))
    w = b * b / ss
    if w <= eps:
        return w, 0.0
    if w >= 1:
        return w, 1.0
    return w, phi(delta * math.log((w - eps) / (1 - w)) - g)


def francia_constants(n):
    u = math.log(n) - 5
    lam = 0.0197196 * u - 0.048157 - 0.0119065 * u ** 3
    mu = -math.exp(1.693067 + 0.144167 * u - 0.0184928 * u ** 2 + 0.031074485 * u ** 3
                   + 0.0055717663 * u ** 4)
    sigma = math.exp(-0.510725 - 0.1160364 * u - 0.0067021 * u ** 2 + 0.054465944 * u ** 3
                     + 0.0087397329 * u ** 4)
    return lam, mu, sigma


def shapiro_francia(x):
    n = len(x)
    y = sorted(x)
    m = [quantile_bisect((i + 0.625) / (n + 0.25)) for i in range(n)]
    r = math.sqrt(sum(v * v for v in m))
    c = [v / r for v in m]
    mean = sum(x) / n
    sc = sum(ci * yi for ci, yi in zip(c, y))
    ss = sum((yi - mean) ** 2 for yi in y)
    w = sc * sc / ss
    lam, mu, sigma = francia_constants(n)
    gap = max(1 - w, 0.0)
    return w, phi(((gap ** lam - 1) / lam - mu) / sigma)


if __name__ == "__main__":
    samples = {
        "1 2 3 4 10": [1, 2, 3, 4, 10],
        "1 2 3": [1, 2, 3],
        "0 0 1": [0, 0, 1],
        "0 0 0 1": [0, 0, 0, 1],
        "-1 -0.244 0.244 1": [-1, -0.244, 0.244, 1],
        "n=6 squares": [i * i for i in range(1, 7)],
        "n=27 squares": [i * i for i in range(1, 28)],
        "n=50 squares": [i * i for i in range(1, 51)],
        "n=50 sqrt": [math.sqrt(i) for i in range(1, 51)],
    }
    for name, x in samples.items():
        print("W  %-20s W = %.15g  p = %.15g" % ((name,) + shapiro_wilk(x)))
    print("W' 1 2 3 4 10          W' = %.15g  p = %.15g" % shapiro_francia([1, 2, 3, 4, 10]))
    print("W' n=50 squares        W' = %.15g  p = %.15g"
          % shapiro_francia([i * i for i in range(1, 51)]))
    lam, mu, sigma = francia_constants(2)
    print("W' n=2 limit (1 - W' = 0): p = %.15g" % phi((-1 / lam - mu) / sigma))
