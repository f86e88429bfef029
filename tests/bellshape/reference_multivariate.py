#!/usr/bin/env python3
"""Reference values for multivariate_test.cpp: a direct transcription of
Mardia's skewness and kurtosis, the Henze-Zirkler statistic (with the kernel
on g_ik and the probability Phi(T) as the library defines them) and the
Epps-Pulley statistic with its two probability rules, in plain Python. The
covariance inverse comes from Gauss-Jordan elimination, Phi from math.erfc
and the upper chi-square tail from the series of the regularised incomplete
gamma function with math.lgamma.

    python3 tests/bellshape/reference_multivariate.py
"""
import math
import statistics


def phi(z):
    return 0.5 * math.erfc(-z / math.sqrt(2.0))


def gamma_p(a, x):
    if x <= 0:
        return 0.0
    term = 1.0 / a
    total = term
    k = 0
    while abs(term) > 1e-18 * abs(total):
        k += 1
        term *= x / (a + k)
        total += term
    return total * math.exp(a * math.log(x) - x - math.lgamma(a))


def inverse(s):
    p = len(s)
    a = [row[:] + [1.0 if i == j else 0.0 for j in range(p)] for i, row in enumerate(s)]
    for k in range(p):
        piv = max(range(k, p), key=lambda i: abs(a[i][k]))
        a[k], a[piv] = a[piv], a[k]
        f = a[k][k]
        a[k] = [v / f for v in a[k]]
        for i in range(p):
            if i != k:
                f = a[i][k]
                a[i] = [u - f * v for u, v in zip(a[i], a[k])]
    return [row[p:] for row in a]


def products(cols):
    p, n = len(cols), len(cols[0])
    mean = [sum(c) / n for c in cols]
    s = [[sum((cols[a][i] - mean[a]) * (cols[b][i] - mean[b]) for i in range(n)) / (n - 1)
          for b in range(p)] for a in range(p)]
    si = inverse(s)
    d = [[cols[j][i] - mean[j] for j in range(p)] for i in range(n)]
    g = [[sum(d[i][a] * si[a][b] * d[k][b] for a in range(p) for b in range(p))
          for k in range(n)] for i in range(n)]
    return n, p, g


def mardia(cols):
    n, p, g = products(cols)
    skew = sum(g[i][k] ** 3 for i in range(n) for k in range(n))
    df = p * 0.166666666667 * (p + 1) * (p + 2)
    p_skew = 1 - gamma_p(df / 2, skew / (6 * n) / 2)
    kurt = sum(g[i][i] ** 2 for i in range(n))
    z = (kurt / n - p * (p + 2)) / math.sqrt(8 * p * (p + 2) / n)
    return skew, p_skew, kurt, phi(z)


def henze_zirkler(cols):
    n, p, g = products(cols)
    b = ((n * (2 * p + 1) / 4) ** (1 / (p + 4)) / math.sqrt(2)) ** 2
    s1 = sum(math.exp(-b * g[i][k] / 2) for i in range(n) for k in range(n))
    s2 = sum(math.exp(-b * g[i][i] / 2 / (b + 1)) for i in range(n))
    c = (1 + b) ** (-p / 2)
    return s1, phi(s1 / n / n - 2 * c * s2 / n + c)


POWER = {4: (4.220828e-06, 7.369420999768), 5: (0.000636023436, 3.690587754895),
         6: (0.000907082768, 3.560934199857), 7: (0.001049523019, 3.503440054279),
         8: (0.001196973326, 3.450785535968), 9: (0.001264701758, 3.437060244217)}


def epps_pulley(x):
    n = len(x)
    mean = sum(x) / n
    s2 = sum((v - mean) ** 2 for v in x) / (n - 1)
    pairs = sum(math.exp(-(x[k] - x[j]) ** 2 / (2 * s2)) for j in range(1, n) for k in range(j))
    centre = sum(math.exp(-(v - mean) ** 2 / (4 * s2)) for v in x)
    t = 1 + n / math.sqrt(3) + 2 * pairs / n - math.sqrt(2) * centre
    if 4 <= n <= 9:
        c, e = POWER[n]
        return t, min(max(c / t ** e, 1e-4), 0.9999)
    ts = (t - 0.365 / n + 1.34 / n / n) * (1 + 1.3 / n)
    if ts >= 2.245958:
        return t, phi(ts)
    arg = (ts + 0.020682) / (2.245958 - ts)
    if arg <= 0:
        return t, 0.0
    return t, phi(math.log(arg) * 1.23062 + 3.55295)


def normal_sample(n, alpha):
    nd = statistics.NormalDist()
    return [nd.inv_cdf((i + 1 - alpha) / (n + 1 - 2 * alpha)) for i in range(n)]


if __name__ == "__main__":
    for name, cols in {
        "two variables": [[1, 2, 3, 4, 10], [2, 1, 4, 3, 6]],
        "three variables": [[1, 2, 3, 4, 10, 7, 5], [2, 1, 4, 3, 6, 0, 2], [5, 3, 1, 2, 2, 8, 1]],
        "one variable": [[1, 2, 3, 4, 10]],
    }.items():
        print("%-16s Mardia skew %.15g p %.15g  kurt %.15g p %.15g" % ((name,) + mardia(cols)))
        print("%-16s Henze-Zirkler s1 %.15g p %.15g" % ((name,) + henze_zirkler(cols)))
    # The same sample in three units: the statistics do not depend on the
    # unit (this inverse has no pivot tolerance).
    for unit in (1, 1e-3, 1e-4):
        cols = [[v * unit for v in (1, 2, 9, 4)]]
        print("1 2 9 4 x %-6g Mardia skew %.15g p %.15g  kurt %.15g p %.15g"
              % ((unit,) + mardia(cols)))
        print("1 2 9 4 x %-6g Henze-Zirkler s1 %.15g p %.15g" % ((unit,) + henze_zirkler(cols)))
    for name, x in {
        "1 2 3 4 10": [1, 2, 3, 4, 10],
        "1 2 3 4": [1, 2, 3, 4],
        "8 zeros, 1": [0.0] * 8 + [1.0],
        "1 2 10": [1, 2, 10],
        "11 zeros, 1": [0.0] * 11 + [1.0],
        "13 zeros, 1": [0.0] * 13 + [1.0],
        "normal n=10 a=0.375": normal_sample(10, 0.375),
        "normal n=10 a=0.5": normal_sample(10, 0.5),
    }.items():
        print("Epps-Pulley %-20s T = %.15g p = %.15g" % ((name,) + epps_pulley(x)))
    for alpha in (0.375, 0.5):
        print("normal n=10 a=%g:" % alpha, ", ".join("%.17g" % v for v in normal_sample(10, alpha)))
