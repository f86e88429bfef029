"""Reference values for the stress-descent tests: one pass of the descent on a
small configuration, transcribed directly from the formulas with plain
Python floats.

Classical scaling here uses a cyclic Jacobi sweep (every pair in turn, not the
largest element), run until the off-diagonal part is below 1e-15, so it shares
nothing with the library's eigen-solver; the target distances depend only on
the leading eigenvector up to its sign, which the distances do not see.

Run: python3 reference_stress.py
"""
import math

POINTS = [(0.0, 0.0), (4.0, 0.0), (1.0, 3.0)]  # n = 3, m = 2
Q = 1
STEP = 0.5


def dist(a, b, metric):
    if metric == 1:
        return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))
    return sum(abs(x - y) for x, y in zip(a, b))


def jacobi(a):
    n = len(a)
    a = [row[:] for row in a]
    v = [[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    for _ in range(100):
        off = math.sqrt(sum(a[i][j] ** 2 for i in range(n) for j in range(n) if i != j))
        if off < 1e-15:
            break
        for p in range(n):
            for r in range(p + 1, n):
                if a[p][r] == 0.0:
                    continue
                theta = 0.5 * math.atan2(2 * a[p][r], a[p][p] - a[r][r])
                c, s = math.cos(theta), math.sin(theta)
                for k in range(n):  # columns
                    akp, akr = a[k][p], a[k][r]
                    a[k][p], a[k][r] = c * akp + s * akr, -s * akp + c * akr
                for k in range(n):  # rows
                    apk, ark = a[p][k], a[r][k]
                    a[p][k], a[r][k] = c * apk + s * ark, -s * apk + c * ark
                for k in range(n):
                    vkp, vkr = v[k][p], v[k][r]
                    v[k][p], v[k][r] = c * vkp + s * vkr, -s * vkp + c * vkr
    return [a[i][i] for i in range(n)], v


def one_pass(points, q, metric, step):
    n, m = len(points), len(points[0])
    d = [[dist(points[i], points[j], metric) for j in range(n)] for i in range(n)]
    sq = [[x * x for x in row] for row in d]
    g = sum(map(sum, sq)) / n / n
    row = [sum(r) / n for r in sq]
    b = [[-0.5 * (sq[i][j] - row[i] - row[j] + g) for j in range(n)] for i in range(n)]
    lam, v = jacobi(b)
    order = sorted(range(n), key=lambda k: -lam[k])
    coords = [[v[i][k] * math.sqrt(max(lam[k], 0.0)) for k in order[:q]] for i in range(n)]
    delta = [[dist(coords[i], coords[j], metric) for j in range(n)] for i in range(n)]
    s = sum(map(sum, sq))
    stress = math.sqrt(sum((delta[i][j] - d[i][j]) ** 2 for i in range(n) for j in range(n)) / s)
    new = []
    for i in range(n):
        p = []
        for k in range(m):
            acc = 0.0
            for j in range(n):
                if delta[i][j] == 0.0:
                    continue
                diff = points[i][k] - points[j][k]
                if metric == 1:
                    acc += (1 - d[i][j] / delta[i][j]) * diff
                else:
                    acc += (1.0 if diff >= 0 else -1.0) * (delta[i][j] - d[i][j])
            p.append(points[i][k] + 2 * step * acc / s)
        new.append(p)
    return sorted(lam, reverse=True), stress, new


if __name__ == "__main__":
    for metric in (1, 2):
        lam, stress, new = one_pass(POINTS, Q, metric, STEP)
        print("metric", metric)
        print("  eigenvalues", ", ".join("%.17g" % x for x in lam))
        print("  stress[0]  %.17g" % stress)
        print("  new points", ", ".join("%.17g" % x for p in new for x in p))

    # A long city-block step (60) that lands on three points whose city-block
    # distances are additive, d01 + d02 = d12: a line in that metric, which a
    # one-dimensional scaling reproduces, so the next stress is 0.
    _, stress, new = one_pass(POINTS, Q, 2, 60.0)
    d = [[dist(a, b, 2) for b in new] for a in new]
    print("metric 2, step 60")
    print("  new points", ", ".join("%.17g" % x for p in new for x in p))
    print("  d01 + d02 = %.17g, d12 = %.17g" % (d[0][1] + d[0][2], d[1][2]))
    _, stress, _ = one_pass(new, Q, 2, 60.0)
    print("  stress of the next pass %.3g" % stress)
