#!/usr/bin/python3
"""Reference values for the fitmodels tests, computed with numpy and scipy
from the textbook definitions (dense matrices throughout):

- Durbin-Watson null moments: P = tr(MA), Q = tr((MA)^2) with the dense
  residual maker M and first-difference matrix A, divisor nu = T - k - 1;
- logistic and probit maximum-likelihood fits: Newton iterations run to full
  convergence on the log-likelihood written with scipy's log_ndtr / expit,
  variances from the inverse observed information at the optimum;
- probit score factor and weight in the tails, from the Mills ratio
  R(a) = sqrt(pi/2) erfcx(a/sqrt 2) (no cancellation);
- discriminant models: np.cov for group covariances, scipy.linalg.eigh for
  the generalized eigenproblem B v = lambda W v.
Run with Debian's python3 (numpy, scipy) and paste the printed values.
"""
import math

import numpy as np
from scipy import linalg, special

np.set_printoptions(precision=17)


def dw_moments(X):
    T, k = X.shape
    A = 2 * np.eye(T) - np.eye(T, k=1) - np.eye(T, k=-1)
    A[0, 0] = A[-1, -1] = 1
    M = np.eye(T) - X @ np.linalg.inv(X.T @ X) @ X.T
    MA = M @ A
    P, Q = np.trace(MA), np.trace(MA @ MA)
    nu = T - k - 1
    return P / nu, 2 * (Q - P * P / nu) / (nu * (nu + 2))


def mills(a):
    return math.sqrt(math.pi / 2) * special.erfcx(a / math.sqrt(2))


def probit_terms(eta, y):
    """Score factor h = d/deta log-lik and weight w = -d2/deta2 log-lik."""
    if eta >= 0:  # 1 - Phi(eta) = phi(eta) R(eta)
        phi = math.exp(-eta * eta / 2) / math.sqrt(2 * math.pi)
        up = 1 / mills(eta)                       # phi / (1 - Phi)
        down = phi / special.ndtr(eta)            # phi / Phi
    else:
        phi = math.exp(-eta * eta / 2) / math.sqrt(2 * math.pi)
        down = 1 / mills(-eta)                    # phi / Phi
        up = phi / special.ndtr(-eta)             # phi / (1 - Phi)
    h = y * down - (1 - y) * up
    w = y * down * (down + eta) + (1 - y) * up * (up - eta)
    return h, w


def newton(X, y, terms, iters=100):
    b = np.zeros(X.shape[1])
    for _ in range(iters):
        eta = X @ b
        hw = np.array([terms(e, yy) for e, yy in zip(eta, y)])
        g = X.T @ hw[:, 0]
        I = (X * hw[:, 1][:, None]).T @ X
        step = np.linalg.solve(I, g)
        b = b + step
        if np.max(np.abs(step)) < 1e-15 * (1 + np.max(np.abs(b))):
            break
    eta = X @ b
    hw = np.array([terms(e, yy) for e, yy in zip(eta, y)])
    I = (X * hw[:, 1][:, None]).T @ X
    return b, np.diag(np.linalg.inv(I))


def logit_terms(eta, y):
    mu = special.expit(eta)
    return y - mu, mu * (1 - mu)


def main():
    t = np.arange(1.0, 13.0)
    X = np.column_stack([np.ones(12), t])
    print("DW trend T=12 k=2: mean %.17g variance %.17g" % dw_moments(X))
    X = np.column_stack([np.ones(9), [0.0, 1, 0, 2, 0, 1, 3, 0, 1], np.arange(9.0) ** 2 / 10])
    print("DW three columns T=9: mean %.17g variance %.17g" % dw_moments(X))

    x = np.array([-2, -1.5, -1, -0.5, 0, 0.5, 1, 1.5, 2, 2.5])
    y = np.array([0, 0, 1, 0, 0, 1, 0, 1, 1, 1.0])
    X = np.column_stack([np.ones(10), x])
    b, v = newton(X, y, logit_terms)
    print("logistic:", repr(b), repr(v))
    b, v = newton(X, y, probit_terms)
    print("probit:", repr(b), repr(v))
    x = np.array([-60, -50, -1, -0.5, 0, 0.3, 0.8, 1.2, 50, 60.0])
    y = np.array([0, 0, 0, 1, 0, 1, 0, 1, 1, 1.0])
    X = np.column_stack([np.ones(10), x])
    b, v = newton(X, y, probit_terms)
    print("probit with far points:", repr(b), repr(v), "eta range", X @ b)

    x = np.array([-1000, -800, -1, -0.5, 0, 0.3, 0.8, 1.2, 800, 1000.0])
    X = np.column_stack([np.ones(10), x])
    b, v = newton(X, y, logit_terms)
    print("logistic with far points:", repr(b), repr(v), "eta range", X @ b)

    for eta, yy in [(10, 0), (10, 1), (-10, 1), (-10, 0), (40, 0), (-40, 1), (300, 0),
                    (-300, 1), (12, 0.25)]:
        h, w = probit_terms(float(eta), yy)
        # For y in {0, 1} the weight w is h (h + eta), the form the Newton
        # iteration uses there.
        if yy in (0, 1):
            assert abs(h * (h + eta) - w) <= 1e-9 * abs(w)
        print("probit terms eta=%g y=%g: h %.17g w %.17g" % (eta, yy, h, w))

    # Discriminant models: data rows, groups by list of 0-based rows.
    data = np.array([[1, 2], [2, 3], [3, 3], [2, 1], [5, 6], [6, 5], [7, 7], [6, 8], [5, 5],
                     [3, 6], [4, 7], [2, 6], [3, 8.0]])
    groups = [[0, 1, 2, 3], [4, 5, 6, 7, 8], [9, 10, 11, 12]]
    means = [data[g].mean(axis=0) for g in groups]
    covs = [np.cov(data[g].T) for g in groups]
    for k in range(3):
        print("LDA group", k, "mean", means[k], "cov", covs[k].ravel(), "rootdet %.17g" %
              math.sqrt(np.linalg.det(covs[k])))
    N, g = 13, 3
    W = sum((len(gr) - 1) * c for gr, c in zip(groups, covs))
    S = W / (N - g)
    Si = np.linalg.inv(S)
    for k in range(3):
        m = means[k]
        print("FDA function", k, repr(np.concatenate([[-0.5 * m @ Si @ m], Si @ m])))
    # CDA on the first two groups only (one non-zero eigenvalue).
    two = groups[:2]
    W2 = sum((len(gr) - 1) * np.cov(data[gr].T) for gr in two)
    allrows = sum(two, [])
    T2 = (len(allrows) - 1) * np.cov(data[allrows].T)
    B2 = T2 - W2
    lam, vec = linalg.eigh(B2, W2)
    order = np.argsort(-lam)
    V = vec[:, order] * math.sqrt(len(allrows) - 2)
    gbar = np.mean([data[gr].mean(axis=0) for gr in two], axis=0)
    print("CDA two groups eigenvalues", lam[order])
    for k in range(2):
        print("CDA function", k, "(sign free)", repr(np.concatenate([[-V[:, k] @ gbar], V[:, k]])))
    for gr in two:
        m = data[gr].mean(axis=0)
        print("CDA centroid (sign free per function)", repr(V.T @ (m - gbar)))


if __name__ == "__main__":
    main()
