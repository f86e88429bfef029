#!/usr/bin/python3
"""Peer timing for fitmodels: each procedure and its peer on the same data in
one run (the machine is shared, so the ratio is what counts).

  /usr/bin/python3 bench/fitmodels_peer.py [build/bench/lib]

Peers (Debian packages python3-statsmodels, python3-numpy, python3-sklearn):
- LinearRegression, n = 10^6, p = 10: statsmodels OLS fit plus its hat
  diagonal (OLSInfluence.hat_matrix_diag);
- DurbinWatsonBetaPars, T = 10^5, k = 5: numpy, the traces tr(MA) and
  tr((MA)^2) from the band of A (shifted slices, no T x T matrix);
- LogisticRegression and PoissonRegression, n = 10^5, p = 10: scikit-learn's
  Newton-Cholesky solver (no penalty, no added intercept), statsmodels GLM
  when scikit-learn is missing;
- FDA and LDA on 10^5 x 10 in three groups: scikit-learn's linear and
  quadratic discriminant analysis fits (reported for scale; they compute
  more, e.g. an SVD per group).
Each timing is the best of five calls. Coefficients are compared to confirm
that both sides solve the same problem.
"""
import ctypes
import sys
import time

import numpy as np

libdir = sys.argv[1] if len(sys.argv) > 1 else "build/bench/lib"
lib = ctypes.CDLL(f"{libdir}/libfitmodels.so")
P = ctypes.POINTER(ctypes.c_double)
IP = ctypes.POINTER(ctypes.c_int)


def ptr(a):
    return a.ctypes.data_as(P)


def iptr(a):
    return a.ctypes.data_as(IP)


def best(f, reps=5):
    out, times = None, []
    for _ in range(reps):
        t0 = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - t0)
    return min(times), out


def report(name, ours, peer, peer_name):
    print(f"{name:<24} ours {ours * 1e3:9.2f} ms   {peer_name:<34} {peer * 1e3:9.2f} ms   "
          f"ratio ours/peer {ours / peer:6.3f}")


rng = np.random.default_rng(1)


def design(n, p):
    X = np.ones((n, p))
    X[:, 1:] = rng.standard_normal((n, p - 1))
    return np.asfortranarray(X)


beta_true = np.array([(0.3 if k % 2 else -0.2) for k in range(10)])

# ---- least squares with leverages ------------------------------------------
import statsmodels.api as sm
from statsmodels.stats.outliers_influence import OLSInfluence

n, p = 1_000_000, 10
X = design(n, p)
y = X @ beta_true + rng.standard_normal(n)
b, inv, h, root = np.zeros(p), np.zeros(p * p), np.zeros(n), np.zeros(p)


def ours_ls():
    assert lib.LinearRegression(ptr(y), ptr(X), ptr(b), p, n, ptr(inv), ptr(h), ptr(root)) == 0
    return b.copy(), h.copy()


def peer_ls():
    fit = sm.OLS(y, X).fit()
    return fit.params, OLSInfluence(fit).hat_matrix_diag


t_ours, (b1, h1) = best(ours_ls, 3)
t_peer, (b2, h2) = best(peer_ls, 3)
assert np.allclose(b1, b2) and np.allclose(h1, h2)
report("LinearRegression 1e6x10", t_ours, t_peer, "statsmodels OLS + hat diagonal")
del X, y, h

# ---- Durbin-Watson traces from the band --------------------------------------
T, k = 100_000, 5
X = design(T, k)
mean, var = ctypes.c_double(), ctypes.c_double()


def band(S):  # A S for the first-difference matrix A
    R = 2.0 * S
    R[0] = S[0]
    R[-1] = S[-1]
    R[1:] -= S[:-1]
    R[:-1] -= S[1:]
    return R


def peer_dw():
    F = np.linalg.inv(X.T @ X)
    S = X @ F
    P2 = band(S)
    P3 = X.T @ P2
    D = X.T @ band(P2)
    trA, trG = 2.0 * T - 2.0, 6.0 * T - 8.0
    Pv = trA - np.trace(P3)
    Q = trG - 2 * np.trace(D) + np.trace(P3 @ P3)
    nu = T - k - 1
    return Pv / nu, 2 * (Q - Pv * Pv / nu) / (nu * (nu + 2))


def ours_dw():
    assert lib.DurbinWatsonBetaPars(ptr(X), k, T, ctypes.byref(mean), ctypes.byref(var)) == 0
    return mean.value, var.value


t_ours, m1 = best(ours_dw)
t_peer, m2 = best(peer_dw)
assert np.allclose(m1, m2, rtol=1e-10)
report("DurbinWatson 1e5x5", t_ours, t_peer, "numpy band traces")
del X

# ---- logistic and Poisson regression ---------------------------------------
n, p = 100_000, 10
X = design(n, p)
eta = X @ beta_true
ylog = (rng.random(n) < 1 / (1 + np.exp(-eta))).astype(float)
ypois = rng.poisson(np.exp(eta)).astype(float)
b, v = np.zeros(p), np.zeros(p)
it = ctypes.c_int()
try:
    from sklearn.linear_model import LogisticRegression as SkLogit, PoissonRegressor
    have_sklearn = True
except ImportError:
    have_sklearn = False


def ours_glm(fn, yy):
    def run():
        it.value = 50
        assert fn(ptr(yy), ptr(X), ptr(b), p, n, ctypes.byref(it), ptr(v)) == 0
        return b.copy()
    return run


if have_sklearn:
    def peer_logit():
        m = SkLogit(penalty=None, fit_intercept=False, solver="newton-cholesky", tol=1e-8,
                    max_iter=100).fit(X, ylog)
        return m.coef_.ravel()

    def peer_pois():
        m = PoissonRegressor(alpha=0.0, fit_intercept=False, solver="newton-cholesky", tol=1e-8,
                             max_iter=100).fit(X, ypois)
        return m.coef_
    peer_name = "scikit-learn Newton-Cholesky"
else:
    def peer_logit():
        return sm.GLM(ylog, X, family=sm.families.Binomial()).fit().params

    def peer_pois():
        return sm.GLM(ypois, X, family=sm.families.Poisson()).fit().params
    peer_name = "statsmodels GLM (IRLS)"

for name, fn, yy, peer in [("LogisticRegression", lib.LogisticRegression, ylog, peer_logit),
                           ("PoissonRegression", lib.PoissonRegression, ypois, peer_pois)]:
    t_ours, c1 = best(ours_glm(fn, yy))
    t_peer, c2 = best(peer)
    assert np.allclose(c1, c2, atol=1e-5), (c1, c2)
    report(f"{name} 1e5x10", t_ours, t_peer, peer_name)

# ---- discriminant fits -----------------------------------------------------
labels = np.arange(n) % 3
Xg = np.asfortranarray(X + labels[:, None] * 0.5 * (np.arange(p) % 3))
Xg[:, 0] = labels + 0.1 * np.arange(n) / n
index = np.concatenate([np.nonzero(labels == g)[0] + 1 for g in range(3)]).astype(np.int32)
sizes = np.array([np.sum(labels == g) for g in range(3)], dtype=np.int32)
f = np.zeros((p + 1) * 3)
cov, means, roots = np.zeros(3 * p * p), np.zeros(3 * p), np.zeros(3)


def ours_fda():
    assert lib.FDA(ptr(Xg), n, p, iptr(sizes), 3, iptr(index), ptr(f)) == 0


def ours_lda():
    assert lib.LDA(ptr(Xg), n, p, iptr(sizes), 3, iptr(index), ptr(cov), ptr(means), ptr(roots)) == 0


t_fda, _ = best(ours_fda)
t_lda, _ = best(ours_lda)
if have_sklearn:
    from sklearn.discriminant_analysis import (LinearDiscriminantAnalysis,
                                               QuadraticDiscriminantAnalysis)
    t_sk_lin, _ = best(lambda: LinearDiscriminantAnalysis(solver="lsqr").fit(Xg, labels))
    t_sk_quad, _ = best(lambda: QuadraticDiscriminantAnalysis(store_covariance=True).fit(Xg, labels))
    report("FDA 1e5x10, 3 groups", t_fda, t_sk_lin, "scikit-learn LDA (lsqr)")
    report("LDA 1e5x10, 3 groups", t_lda, t_sk_quad, "scikit-learn QDA")
else:
    print(f"FDA 1e5x10 ours {t_fda * 1e3:.2f} ms; LDA 1e5x10 ours {t_lda * 1e3:.2f} ms")
