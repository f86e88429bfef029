#!/usr/bin/env python3
"""Reference values for the Hutcheson test of tests/entropia/entropia_test.cpp.

Direct transcription of Hutcheson's test in nats: H = -sum p ln p, variance
V = (sum p ln^2 p - H^2)/N + (c - 1)/(2 N^2), t = |H1 - H2|/sqrt(V1 + V2),
Welch-Satterthwaite df = (V1 + V2)^2/(V1^2/N1 + V2^2/N2). The lower-tail t
probability is integrated numerically from the density (composite Simpson,
math.lgamma for the normalising constant), independently of any incomplete
beta function.
"""
import math


def entropy_and_variance(p, N):
    h = -sum(q * math.log(q) for q in p if q > 0)
    s2 = sum(q * math.log(q) ** 2 for q in p if q > 0)
    return h, (s2 - h * h) / N + (len(p) - 1) / (2.0 * N * N)


def t_cdf(df, t, steps=200000):
    c = math.exp(math.lgamma((df + 1) / 2) - math.lgamma(df / 2)) / math.sqrt(df * math.pi)
    f = lambda u: c * (1 + u * u / df) ** (-(df + 1) / 2)
    h = t / steps
    s = f(0.0) + f(t) + sum((4 if i % 2 else 2) * f(i * h) for i in range(1, steps))
    return 0.5 + s * h / 3


def hutcheson(p1, n1, p2, n2):
    h1, v1 = entropy_and_variance(p1, n1)
    h2, v2 = entropy_and_variance(p2, n2)
    t = abs(h1 - h2) / math.sqrt(v1 + v2)
    df = (v1 + v2) ** 2 / (v1 * v1 / n1 + v2 * v2 / n2)
    return h1, v1, h2, v2, t, df, t_cdf(df, t)


if __name__ == "__main__":
    for p1, n1, p2, n2 in [([0.5, 0.5], 12, [0.7, 0.2, 0.1], 15),
                           ([0.25, 0.25, 0.5], 40, [0.1, 0.6, 0.3], 30)]:
        h1, v1, h2, v2, t, df, prob = hutcheson(p1, n1, p2, n2)
        print(f"p1={p1} N1={n1} p2={p2} N2={n2}")
        print(f"  H1={h1!r} V1={v1!r}\n  H2={h2!r} V2={v2!r}")
        print(f"  t={t!r} df={df!r} probability={prob!r}")
