#!/usr/bin/python3
"""Reference values for the lifefit tests, computed independently of the
library: Weibull and Gompertz maximum-likelihood estimates by direct
numerical maximisation of the censored log-likelihood (scipy), and the
product-limit estimate with Greenwood errors (statsmodels).

Run with Debian's python3 (python3-scipy, python3-statsmodels); the printed
values are written into the tests."""
import numpy as np
from scipy import optimize


def gompertz_sample(n, b, g, scale, censor_every, u_top):
    # Quantiles (i + 1/2)/n of the Gompertz law with hazard b e^(g t),
    # S(t) = exp(-(b/g)(e^(g t) - 1)); every censor_every-th observation is
    # censored at its time, and those beyond the quantile u_top are censored
    # at the time of u_top.
    def quantile(u):
        return np.log(1.0 - (g / b) * np.log(1.0 - u)) / g
    t, s = [], []
    for i in range(n):
        u = (i + 0.5) / n
        if u > u_top:
            t.append(quantile(u_top) * scale)
            s.append(0.0)
        else:
            t.append(quantile(u) * scale)
            s.append(0.0 if i % censor_every == censor_every - 1 else 1.0)
    return np.array(t), np.array(s)


def gompertz_mle(t, s, start):
    def nll(p):
        lb, g = p
        b = np.exp(lb)
        if abs(g) < 1e-12:
            H = b * t
        else:
            H = b / g * np.expm1(g * t)
        return -(np.sum(s * (lb + g * t)) - np.sum(H))
    r = optimize.minimize(nll, start, method="Nelder-Mead",
                          options={"xatol": 1e-12, "fatol": 1e-14, "maxiter": 200000, "maxfev": 400000})
    r = optimize.minimize(nll, r.x, method="BFGS", options={"gtol": 1e-10})
    return r.x[1], np.exp(r.x[0])


def weibull_mle(t, s):
    # Survival exp(-lam t^k), density lam k t^(k-1) exp(-lam t^k). The
    # log-likelihood is maximised over k by Brent's method with lam at its
    # maximising value d / sum t^k for each k.
    d = np.sum(s)

    def nll(k):
        lam = d / np.sum(t ** k)
        return -(np.sum(s * (np.log(lam) + np.log(k) + (k - 1) * np.log(t))) - lam * np.sum(t ** k))
    r = optimize.minimize_scalar(nll, bounds=(0.1, 10.0), method="bounded",
                                 options={"xatol": 1e-13})
    return d / np.sum(t ** r.x), r.x


def main():
    for name, args, start in [
        ("increasing hazard", (40, 0.01, 0.5, 1.0, 5, 0.99), [np.log(0.01), 0.5]),
        ("decreasing hazard, times x 0.01", (40, 2.0, -1.5, 0.01, 4, 0.7), [np.log(200.0), -150.0]),
        ("root inside [-1, 0]", (40, 1.0, -0.5, 1.0, 4, 0.8), [0.0, -0.5]),
    ]:
        t, s = gompertz_sample(*args)
        g, b = gompertz_mle(t, s, start)
        print(f"Gompertz {name}: growth {g:.12g} baseline {b:.12g}")

    t = np.array([0.8, 1.3, 1.9, 2.2, 2.9, 3.1, 3.6, 4.4, 5.0, 5.7, 6.1, 7.4])
    s = np.array([1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0], dtype=float)
    lam, k = weibull_mle(t, s)
    print(f"Weibull: rate {lam:.12g} shape {k:.12g}")

    try:
        from statsmodels.duration.survfunc import SurvfuncRight
        t = np.array([1, 2, 2, 3, 4, 4, 4, 5, 7, 8, 8, 9], dtype=float)
        s = np.array([1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0], dtype=float)
        sf = SurvfuncRight(t, s)
        print("Kaplan-Meier times", list(sf.surv_times))
        print("  survival", [f"{v:.15g}" for v in sf.surv_prob])
        print("  Greenwood se", [f"{v:.15g}" for v in sf.surv_prob_se])
    except ImportError:
        print("statsmodels missing: no Kaplan-Meier reference")


if __name__ == "__main__":
    main()
