#!/usr/bin/env python3
"""Reference values for the Freeman-Halton test and the Gail-Mantel count.

1. Exact Freeman-Halton p-values by enumerating every table with the given
   margins: p = sum of P(T) over tables with P(T) <= P(observed) (relative
   tolerance 1e-7), P(T) = prod r! prod c! / (N! prod t_ij!) in exact rational
   arithmetic.
2. A line-by-line transcription of the Monte Carlo procedure (minimal standard
   generator in Schrage's form seeded with 123456789, conditional cell draws
   by inversion searching outward from the mode) giving the exact count of
   counted tables for a small number of draws.
3. The Gail-Mantel formula transcribed, and the exact count of tables by
   enumeration for comparison.
Tables are lists of rows.
"""
from fractions import Fraction
from math import ceil, exp, factorial, floor, log, sqrt


def compositions(total, parts, caps):
    if parts == 1:
        if total <= caps[0]:
            yield (total,)
        return
    for v in range(min(total, caps[0]) + 1):
        for rest in compositions(total - v, parts - 1, caps[1:]):
            yield (v,) + rest


def tables(rows, cols):
    if len(rows) == 1:
        yield [tuple(cols)]
        return
    for first in compositions(rows[0], len(cols), cols):
        rest = [c - f for c, f in zip(cols, first)]
        for t in tables(rows[1:], rest):
            yield [first] + t


def prob(t):
    rows = [sum(r) for r in t]
    cols = [sum(c) for c in zip(*t)]
    num = 1
    for x in rows + cols:
        num *= factorial(x)
    den = factorial(sum(rows))
    for r in t:
        for x in r:
            den *= factorial(x)
    return Fraction(num, den)


def exact_p(t):
    rows = [sum(r) for r in t]
    cols = [sum(c) for c in zip(*t)]
    p0 = prob(t)
    total = Fraction(0)
    count = 0
    for s in tables(rows, cols):
        count += 1
        p = prob(s)
        if p <= p0 * (1 + Fraction(1, 10 ** 7)):
            total += p
    return total, count


class Generator:
    def __init__(self, seed):
        self.seed = seed

    def uniform(self):
        k = self.seed // 127773  # seeds stay positive: floor = truncation
        s = 16807 * (self.seed - k * 127773) - 2836 * k
        if s < 0:
            s += 2147483647
        self.seed = s
        return s * 4.656612875e-10


def draw_cell(ia, ib, ic, id_, ie, ii, fact, gen):
    u = gen.uniform()
    while True:
        nlm = int(floor(ia * id_ / ie + 0.5))
        x = exp(fact[ia] + fact[ib] + fact[ic] + fact[id_] - fact[ie] - fact[nlm]
                - fact[id_ - nlm] - fact[ia - nlm] - fact[ii + nlm])
        if x >= u:
            return nlm, x
        sumprb, y, nll = x, x, nlm
        up_done = down_done = False
        step = "up"
        while True:
            if step == "up":
                j = (id_ - nlm) * (ia - nlm)
                if j == 0:
                    up_done = True
                else:
                    nlm += 1
                    x = x * j / nlm / (ii + nlm)
                    sumprb += x
                    if sumprb >= u:
                        return nlm, x
                step = "down"
            elif step == "down":
                if down_done:
                    step = "check"
                    continue
                j = nll * (ii + nll)
                if j == 0:
                    down_done = True
                    step = "check"
                    continue
                nll -= 1
                y = y * j / (id_ - nll) / (ia - nll)
                sumprb += y
                if sumprb >= u:
                    return nll, y
                step = "up" if not up_done else "down"
            else:
                if not up_done:
                    step = "up"
                    continue
                break
        u = gen.uniform() * sumprb


def monte_carlo_count(t, draws):
    R, C = len(t), len(t[0])
    rows = [sum(int(x) for x in r) for r in t]
    cols = [sum(int(t[i][j]) for i in range(R)) for j in range(C)]
    n = sum(cols)
    fact = [0.0]
    for k in range(1, n + 1):
        fact.append(fact[-1] + log(k))
    ln_cells = sum(fact[int(x)] for r in t for x in r)
    ln_margins = sum(fact[x] for x in rows) + sum(fact[x] for x in cols)
    p_obs = exp(ln_margins - fact[n] - ln_cells)
    gen = Generator(123456789)
    count = 0
    for _ in range(draws):
        work = cols[:]
        remaining = n
        p = 1.0
        for l in range(R - 1):
            ia = rows[l]
            ic = remaining
            remaining -= ia
            for m in range(C - 1):
                id_ = work[m]
                ie = ic
                ic -= id_
                ib = ie - ia
                ii = ib - id_
                if ie == 0:
                    break
                v, pv = draw_cell(ia, ib, ic, id_, ie, ii, fact, gen)
                p *= pv
                ia -= v
                work[m] -= v
        if p <= p_obs * (1 + 1e-7):
            count += 1
    return count


def gail_mantel(t):
    R, C = len(t), len(t[0])
    rows = [sum(r) for r in t]
    cols = [sum(c) for c in zip(*t)]
    if R >= C:
        s, a, b = C, rows, cols
    else:
        s, a, b = R, cols, rows
    lnG = sum(log(factorial(s + x - 1)) - log(factorial(s - 1)) - log(factorial(x)) for x in a)
    n = sum(a)
    A = sum(x * (s + x) for x in a)
    sigma2 = (s - 1) * A / (s + 1) / s / s
    Q = (s - 1) * (sum(x * x for x in b) - n * n / s) / sigma2 / s
    D = sqrt(s) * exp((s - 1) * 0.5 * log((s - 1) * 0.159154943092 / sigma2 / s)) / exp(0.5 * Q) * exp(lnG)
    return D, ceil(D)


if __name__ == "__main__":
    cases = {
        "2x2 (3,1),(1,3)": [[3, 1], [1, 3]],
        "3x3 (3,1,1),(1,1,0),(0,1,1)": [[3, 1, 1], [1, 1, 0], [0, 1, 1]],
        "2x3 (3,1,0),(0,2,3)": [[3, 1, 0], [0, 2, 3]],
        "3x3 (20,5,3),(4,15,6),(2,3,12)": [[20, 5, 3], [4, 15, 6], [2, 3, 12]],
    }
    for name, t in cases.items():
        if sum(map(sum, t)) <= 20:
            p, count = exact_p(t)
            print(f"{name}: exact p = {p} = {float(p):.17g} over {count} tables")
        for draws in (100, 1000):
            print(f"  Monte Carlo count in {draws} draws: {monte_carlo_count(t, draws)}")
    # Large counts: the exact two-sided p of n11 = 50100 when all margins are 100000,
    # by summing the hypergeometric probabilities in logarithms.
    N, r1, c1 = 200000, 100000, 100000
    lf = lambda k: __import__("math").lgamma(k + 1)
    lp = lambda k: lf(r1) + lf(N - r1) + lf(c1) + lf(N - c1) - lf(N) - lf(k) - lf(r1 - k) - lf(c1 - k) - lf(N - r1 - c1 + k)
    p0 = lp(50100)
    pv = sum(exp(lp(k)) for k in range(0, 100001) if lp(k) <= p0 + 1e-7)
    print(f"large 2x2 n11 = 50100: exact p = {pv:.17g}")
    for name, t in [("2x2 all 5", [[5, 5], [5, 5]]), ("2x2 all 1", [[1, 1], [1, 1]]),
                    ("2x3 (2,1,0),(0,1,2)", [[2, 1, 0], [0, 1, 2]]),
                    ("3x3 all 1", [[1, 1, 1], [1, 1, 1], [1, 1, 1]])]:
        rows = [sum(r) for r in t]
        cols = [sum(c) for c in zip(*t)]
        exact = sum(1 for _ in tables(rows, cols))
        D, result = gail_mantel(t)
        print(f"Gail-Mantel {name}: D = {D:.17g}, result {result}, exact count {exact}")
