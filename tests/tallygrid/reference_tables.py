#!/usr/bin/env python3
"""Reference values for the tallygrid table statistics, computed directly
from their textbook definitions in plain Python (double precision).

Divergence statistics from the expected counts E = r_i c_j / N; the ordinal
measures by brute force over every pair of cells (not by block sums); the
marginal-homogeneity tests with the explicit inverse of the 2 x 2 matrix V.
The upper 5 % chi-square points are the published values (R: qchisq(0.95, df)).
Tables are given as lists of rows.
"""
import math

Q95 = {1: 3.841458820694124, 2: 5.991464547107979, 4: 9.487729036781154}


def margins(t):
    r = [sum(row) for row in t]
    c = [sum(col) for col in zip(*t)]
    return r, c, sum(r)


def divergence(t):
    r, c, n = margins(t)
    R, C = len(t), len(t[0])
    K = R * C
    x2 = g2 = cr = zel = st = hel = hab = 0.0
    lam = 2.0 / 3.0
    w = 0.25
    for i in range(R):
        for j in range(C):
            o = t[i][j]
            e = r[i] * c[j] / n
            hel += ((o - e) / (w * math.sqrt(o) + (1 - w) * math.sqrt(e))) ** 2
            hab += 1 / e
            if e == 0:
                continue
            x2 += (o - e) ** 2 / e
            zel += ((o - e) ** 2 - o) / e
            st += abs(o - e) ** 3 / e ** 2
            if o != 0:
                g2 += o * math.log(o / e)
                cr += o * ((o / e) ** lam - 1)
    df = (R - 1) * (C - 1)
    return {
        "ChiSquare": x2,
        "LikelihoodRatio": 2 * g2,
        "CressieRead(2/3)": 2 * cr / (lam * (lam + 1)),
        "Hellinger(0.25)": hel,
        "Haberman": (hab - K * K / n) / math.sqrt(32 * (K - 1)),
        "Zelterman": K + zel,
        "SimonoffTsai": math.sqrt(Q95[df] / x2) * st / x2 / 3,
    }


def ordinal(t):
    R, C = len(t), len(t[0])
    r, c, n = margins(t)
    P = Q = 0.0
    cells = [(i, j) for i in range(R) for j in range(C)]
    for (i, j) in cells:
        for (k, l) in cells:
            if k > i and l > j:
                P += t[i][j] * t[k][l]
            if k > i and l < j:
                Q += t[i][j] * t[k][l]
    n0 = n * (n - 1) / 2
    tr = sum(x * (x - 1) for x in r) / 2
    tc = sum(x * (x - 1) for x in c) / 2
    return {
        "P": P, "Q": Q,
        "tau_b": (P - Q) / math.sqrt((n0 - tr) * (n0 - tc)),
        "d_rows_independent": (P - Q) / (n0 - tr),
        "d_columns_independent": (P - Q) / (n0 - tc),
        "variance": (4 * n + 10) / (9 * n * (n - 1)),
    }


def quadratic_form_2x2(d, V):
    det = V[0][0] * V[1][1] - V[0][1] * V[1][0]
    inv = [[V[1][1] / det, -V[0][1] / det], [-V[1][0] / det, V[0][0] / det]]
    return sum(d[i] * inv[i][j] * d[j] for i in range(2) for j in range(2))


def marginal_homogeneity_3x3(t):
    r, c, n = margins(t)
    d = [c[i] - r[i] for i in range(2)]
    V = [[(c[i] + r[i] - 2 * t[i][i]) if i == j else -(t[i][j] + t[j][i]) for j in range(2)]
         for i in range(2)]
    sm = quadratic_form_2x2(d, V)
    p = [[x / n for x in row] for row in t]
    rp, cp, _ = margins(p)
    dp = [cp[i] - rp[i] for i in range(2)]
    W = [[((cp[i] + rp[i] - 2 * p[i][i]) if i == j else -(p[i][j] + p[j][i])) - dp[i] * dp[j]
          for j in range(2)] for i in range(2)]
    bh = n * quadratic_form_2x2(dp, W)
    bowker = sum((t[i][j] - t[j][i]) ** 2 / (t[i][j] + t[j][i])
                 for i in range(3) for j in range(i + 1, 3))
    return {"Bowker": bowker, "StuartMaxwell": sm, "Bhapkar": bh}


if __name__ == "__main__":
    for name, t in [("2x3 rows (10,20,30),(15,25,5)", [[10, 20, 30], [15, 25, 5]])]:
        print(name)
        for k, v in divergence(t).items():
            print(f"  {k:18s} {v:.17g}")
    for name, t in [("3x3 rows (5,2,1),(3,6,2),(1,3,7)", [[5, 2, 1], [3, 6, 2], [1, 3, 7]])]:
        print(name)
        for k, v in ordinal(t).items():
            print(f"  {k:22s} {v:.17g}")
    for name, t in [("3x3 rows (20,5,3),(4,15,6),(2,3,12)", [[20, 5, 3], [4, 15, 6], [2, 3, 12]])]:
        print(name)
        for k, v in marginal_homogeneity_3x3(t).items():
            print(f"  {k:14s} {v:.17g}")
    # Strong agreement: in exact rational arithmetic (the proportions are
    # tiny differences of numbers near 1/3, which doubles would round).
    from fractions import Fraction
    strong = [[10**7, 1, 4], [5, 10**7, 3], [2, 6, 10**7]]
    print("3x3 rows (1e7,1,4),(5,1e7,3),(2,6,1e7), exact")
    for k, v in marginal_homogeneity_3x3([[Fraction(x) for x in row] for row in strong]).items():
        print(f"  {k:14s} {v} = {float(v):.17g}")
