#!/usr/bin/env python3
"""Independent checks of the published reference values used in
tests/kernel/distributions_test.cpp.

The chi-square quantiles are checked with the power series of the
regularised lower incomplete gamma function (math.lgamma for the
normalisation), the Student t quantiles with the closed form of the t
distribution for even degrees of freedom and composite Simpson quadrature of
the density, the normal quantiles with math.erf. It also gives the value of
the incomplete gamma series cut after 100 terms. Every line should print a
probability equal to the nominal one to about 1e-14.
"""
import math


def gamma_p(a, x):
    term = total = 1.0 / a
    d = a
    while term > 1e-18 * total:
        d += 1.0
        term *= x / d
        total += term
    return math.exp(a * math.log(x) - x - math.lgamma(a)) * total


def t_cdf_even(df, t):  # df even
    theta = math.atan(t / math.sqrt(df))
    c2 = math.cos(theta) ** 2
    term = total = 1.0
    for k in range(1, df // 2):
        term *= c2 * (2 * k - 1) / (2 * k)
        total += term
    return 0.5 + 0.5 * math.sin(theta) * total


def t_cdf_quadrature(df, t, steps=200000):
    c = math.exp(math.lgamma((df + 1) / 2) - math.lgamma(df / 2)) / math.sqrt(df * math.pi)
    f = lambda u: c * (1 + u * u / df) ** (-(df + 1) / 2)
    h = t / steps
    s = f(0.0) + f(t) + sum((4 if i % 2 else 2) * f(i * h) for i in range(1, steps))
    return 0.5 + s * h / 3


if __name__ == "__main__":
    for df, q, upper in [(1, 3.841458820694124, 0.05), (10, 18.307038053275146, 0.05),
                         (3, 11.344866730144373, 0.01)]:
        print(f"chi-square df={df} q={q}: upper tail {1 - gamma_p(df / 2, q / 2)!r} (nominal {upper})")
    print(f"t df=10 q=2.228138851986274: {t_cdf_even(10, 2.228138851986274)!r} (nominal 0.975)")
    print(f"t df=30 q=2.749995653567: {t_cdf_even(30, 2.749995653567)!r} (nominal 0.995)")
    print(f"t df=2.5 t=1: {t_cdf_quadrature(2.5, 1.0)!r}")
    # The coarse series adds at most 100 terms after the first: its value at
    # a = x = 1e4, in exact rational arithmetic, against the untruncated one.
    from fractions import Fraction
    a = x = 10000
    term = total = Fraction(1, a)
    for k in range(1, 101):
        term = term * x / (a + k)
        total += term
    prefactor = math.exp(a * math.log(x) - x - math.lgamma(a))
    print(f"coarse series a = x = 1e4, 100 terms: {prefactor * float(total)!r}; "
          f"full: {gamma_p(a, x)!r}")
    for z, p in [(1.959963984540054, 0.975), (1.6448536269514722, 0.95), (2.5758293035489004, 0.995)]:
        print(f"normal z={z}: {0.5 * (1 + math.erf(z / math.sqrt(2)))!r} (nominal {p})")
