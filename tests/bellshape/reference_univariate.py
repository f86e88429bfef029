#!/usr/bin/env python3
"""Reference values for the moment, EDF and entropy tests of normality.

Each statistic is transcribed directly from its textbook formula with the
constants of the library's approximations, evaluated with Python's own
mathematics (math.erfc for the normal law, a long power series for the
incomplete gamma function, decimal arithmetic for the Kolmogorov law), so the
numbers do not depend on the C++ code or on the kernel's routines.
Run: python3 reference_univariate.py
"""
import math
from decimal import Decimal, getcontext

getcontext().prec = 120


def phi(z):  # standard normal lower tail
    return 0.5 * math.erfc(-z / math.sqrt(2.0))


def gamma_p(a, x):  # regularised lower incomplete gamma by its power series
    if x <= 0:
        return 0.0
    term = 1.0 / a
    total = term
    k = 1
    while term > 1e-20 * total:
        term *= x / (a + k)
        total += term
        k += 1
    return math.exp(a * math.log(x) - x - math.lgamma(a)) * total


def chi2_upper(df, x):
    return 1.0 - gamma_p(df / 2.0, x / 2.0)


def kolmogorov(x):  # 1 - 2 sum (-1)^(k-1) exp(-2 k^2 x^2), 120 digits, 200 terms
    x = Decimal(x)
    s = Decimal(0)
    for k in range(1, 201):
        s += (-1) ** (k - 1) * (-2 * k * k * x * x).exp()
    return float(1 - 2 * s)


def moments(x):
    n = len(x)
    mean = sum(x) / n
    d = [v - mean for v in x]
    ss = sum(t * t for t in d)
    s2, m2 = ss / (n - 1), ss / n
    g1 = n / ((n - 1) * (n - 2)) * sum(t ** 3 for t in d) / s2 ** 1.5
    se1 = math.sqrt(6 * n * (n - 1) / ((n - 2) * (n + 1) * (n + 3)))
    g2 = (n * (n + 1) / ((n - 1) * (n - 2) * (n - 3)) * sum(t ** 4 for t in d) / s2 ** 2
          - 3 * (n - 1) ** 2 / ((n - 2) * (n - 3)))
    se2 = math.sqrt(24 * n * (n - 1) ** 2 / ((n - 3) * (n - 2) * (n + 3) * (n + 5)))
    y = sorted(x)
    D = sum((j - (n + 1) / 2) * y[j - 1] for j in range(1, n + 1)) / (n * n * math.sqrt(m2))
    zD = math.sqrt(n) * (D - 0.28209479) / 0.02998598
    a = sum(abs(t) for t in d) / (n * math.sqrt(m2))
    za = math.sqrt(n) * (a - 0.797884560803) / 0.212297766
    b = sum(t ** 3 for t in d) / n / m2 ** 1.5
    k = sum(t ** 4 for t in d) / n / m2 ** 2
    jb = n * ((k - 3) ** 2 / 24 + b * b / 6)
    print("Skewness    G1 %.15g  SE1 %.15g  p %.15g" % (g1, se1, phi(g1 / se1)))
    print("Kurtosis    G2 %.15g  SE2 %.15g  p %.15g" % (g2, se2, phi(g2 / se2)))
    print("DAgostino   D  %.15g  p %.15g" % (D, phi(zD)))
    print("Geary       a  %.15g  p %.15g" % (a, phi(za)))
    print("JarqueBera  JB %.15g  p %.15g" % (jb, chi2_upper(2, jb)))


def edf(x, mean=None, sd=None):
    n = len(x)
    y = sorted(x)
    fitted = mean is None
    if fitted:
        mean = sum(y) / n
        sd = math.sqrt(sum((v - mean) ** 2 for v in y) / (n - 1))
    F = [phi((v - mean) / sd) for v in y]
    dplus = max(0.0, max((i + 1) / n - F[i] for i in range(n)))
    dminus = max(0.0, max(F[i] - i / n for i in range(n)))
    D = max(dplus, dminus)
    if not fitted:
        print("KolmogorovSimple D %.15g  sqrt(n)D %.15g  p %.15g"
              % (D, math.sqrt(n) * D, kolmogorov(math.sqrt(n) * D)))
        return
    dstar = math.sqrt(n) * D + 1 / (6 * math.sqrt(n))
    print("Kolmogorov  D %.15g  D* %.15g  p %.15g"
          % (D, dstar, gamma_p(4.9014, (dstar - 0.2951) / 0.0691) if dstar > 0.2951 else 0.0))
    X = (6 * n * dplus + 1) ** 2 / 9 / n
    print("Smirnov     D+ %.15g  X %.15g  p %.15g" % (dplus, X, phi((math.log(X) - 0.1164) / 0.5436)))
    # A^2 = -n - (1/n) sum (2i-1) [ln F_(i) + ln(1 - F_(n+1-i))], terms with F in {0, 1} dropped
    s = 0.0
    for i in range(n):
        w = (i + 0.5) / n
        if 0.0 < F[i] < 1.0:
            s += w * math.log(F[i]) + (1 - w) * math.log(1 - F[i])
    a2 = -2 * s - n
    t = (a2 - 0.0925) / 0.1043
    print("AndersonDarling A2 %.15g  p %.15g" % (a2, 1 - phi(-2.7057 + 1.7154 * math.asinh(t))))
    w2 = 1 / (12 * n) + sum((F[i] - (2 * i + 1) / (2 * n)) ** 2 for i in range(n))
    print("CramerVonMises  W2 %.15g  p %.15g" % (w2, phi((math.log(w2) + 2.9794) / 0.533)))


def chi_square_fisher(f, c):
    k = len(f)
    N = sum(f)
    mean = sum(fi * ci for fi, ci in zip(f, c)) / N
    sigma = math.sqrt(sum(fi * (ci - mean) ** 2 for fi, ci in zip(f, c)) / N)
    E = []
    for j in range(k):
        h = (c[1] - c[0] if j == 0 else c[k - 1] - c[k - 2] if j == k - 1
             else (c[j + 1] - c[j - 1]) / 2)
        z = (c[j] - mean) / sigma
        E.append(N * h * math.exp(-z * z / 2) / math.sqrt(2 * math.pi) / sigma)
    X = sum((fi - e) ** 2 / e for fi, e in zip(f, E))
    print("ChiSquareFisher f=%s c=%s" % (f, c))
    print("   expected " + ", ".join("%.15g" % e for e in E))
    print("   X %.15g  p %.15g" % (X, chi2_upper(k - 3, X)))


def vasicek(x, m):
    n = len(x)
    y = sorted(x)
    mean = sum(y) / n
    s = math.sqrt(sum((v - mean) ** 2 for v in y) / n)
    h = 0.0
    for i in range(n):
        d = y[min(i + m, n - 1)] - y[max(i - m, 0)]
        if d != 0:
            h += math.log(d)
    print("Vasicek m=%d  K %.15g" % (m, n / (2 * m * s) * math.exp(h / n)))


def quadratic(n, a, b, c):
    return a * n * n + b * n + c


if __name__ == "__main__":
    sample = [1, 2, 3, 4, 10]
    print("== sample 1, 2, 3, 4, 10")
    moments(sample)
    edf(sample)
    edf(sample, 4.0, 3.5)
    vasicek(sample, 1)
    vasicek(sample, 2)
    print("== Vasicek with ties 1, 1, 2, 2, 2, 5, 7, 7")
    vasicek([1, 1, 2, 2, 2, 5, 7, 7], 1)
    print("== Vasicek critical values from the quadratics")
    print("n=19 m=3  %.15g" % quadratic(19, -0.000435, 0.047175, 2.010823))
    print("n=20 m=12 %.15g" % quadratic(20, -0.000595, 0.068882, 1.316973))
    print("n=25 m=0  %.15g" % quadratic(25, -0.000595, 0.068882, 1.316973))
    print("n=146 m=1 %.15g" % quadratic(146, -0.000326, 0.035874, 1.663319))
    print("== grouped data")
    chi_square_fisher([2, 8, 15, 9, 3], [1, 2, 3, 4, 5])
    chi_square_fisher([3, 10, 14, 6, 2], [0, 1, 3, 4, 6])
    print("== Anderson-Darling, 1999 zeros and a one (F of the one is exactly 1)")
    edf([0.0] * 1999 + [1.0])
    print("== the sample mirrored, -1, -2, -3, -4, -10: D comes from D-, D+ is smaller")
    edf([-v for v in sample])
    print("== normal quantiles at (i + 0.5)/16, i = 0..15")
    from statistics import NormalDist
    q16 = [NormalDist().inv_cdf((i + 0.5) / 16) for i in range(16)]
    edf(q16)
    edf(q16, 0.0, 1.0)
    print("== 1e8 four times and 1e8 + 1: sum x^2 - n mean^2 in double arithmetic")
    x = [1e8, 1e8, 1e8, 1e8, 1e8 + 1]
    sx = sx2 = 0.0
    for v in x:
        sx += v
        sx2 += v * v
    mean = sx / len(x)
    print("one-pass %r  (n mean) mean form %r  exact sum of squared deviations 0.8"
          % (sx2 - len(x) * mean * mean, sx2 - (len(x) * mean) * mean))
    print("== limiting Kolmogorov law")
    for x in (0.1, 0.125, 0.2, 0.25, 0.3, 0.5, 1.0, 1.36, 2.0):
        print("K(%g) = %.17g" % (x, kolmogorov(x)))
