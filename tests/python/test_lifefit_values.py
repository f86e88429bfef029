"""Survival analysis through the Python layer on the remission times of
Freireich et al. (1963), as tabulated by Gehan (1965), Biometrika 52, 203-223
(times in weeks; a '+' in the source marks censoring): published
product-limit values, the proportional-hazards fit, closed forms and an
independent evaluation of Gehan's statistic."""
import math
from statistics import NormalDist

import numpy as np
import pytest

from statlibs import lifefit

# 6-MP group: 6 6 6 6+ 7 9+ 10 10+ 11+ 13 16 17+ 19+ 20+ 22 23 25+ 32+ 32+ 34+ 35+
DRUG_T = [6, 6, 6, 6, 7, 9, 10, 10, 11, 13, 16, 17, 19, 20, 22, 23, 25, 32, 32, 34, 35]
DRUG_S = [1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0]
# placebo group, no censoring
PLACEBO_T = [1, 1, 2, 2, 3, 4, 4, 5, 5, 8, 8, 8, 8, 11, 11, 12, 12, 15, 17, 22, 23]
PLACEBO_S = [1] * 21

# Product-limit estimate and Greenwood standard error of the 6-MP group at its
# event times, as printed by R's survival package (survfit(Surv(time, cens) ~
# treat, data = gehan)) and in Kleinbaum and Klein, Survival Analysis (3rd ed.),
# chapter 2: (time, S, se).
PUBLISHED = [(6, 0.857, 0.0764), (7, 0.807, 0.0869), (10, 0.753, 0.0963), (13, 0.690, 0.1068),
             (16, 0.627, 0.1141), (22, 0.538, 0.1282), (23, 0.448, 0.1346)]


def test_product_limit_estimate_matches_the_published_table():
    r = lifefit.survive(DRUG_T, DRUG_S, level=0.95)
    assert r.m == len(r.event_times) == len(r.survival)
    z = NormalDist().inv_cdf(0.975)
    for t, s, se in PUBLISHED:
        j = list(r.event_times).index(t)
        assert r.survival[j] == pytest.approx(s, abs=5e-4)
        assert r.std_error[j] == pytest.approx(se, abs=5e-5)
        assert r.lower[j] == pytest.approx(max(0.0, r.survival[j] - z * r.std_error[j]), abs=1e-6)
        assert r.upper[j] == pytest.approx(min(1.0, r.survival[j] + z * r.std_error[j]), abs=1e-6)


def test_cumulative_hazard_is_the_nelson_aalen_sum_until_it_saturates():
    r = lifefit.hazard(DRUG_T, DRUG_S)
    t, d = np.array(DRUG_T, float), np.array(DRUG_S, float)
    running = 0.0
    for time, h in zip(r.event_times, r.hazard):
        at_risk, events = (t >= time).sum(), d[t == time].sum()
        running = min(1.0, running + events / at_risk) if running < 1.0 else 1.0
        assert h == pytest.approx(running, rel=1e-12)


def test_proportional_hazards_fit_matches_the_published_coefficient():
    # Breslow ties, placebo coded 1: coefficient 1.509, standard error 0.410
    # (Kleinbaum and Klein, Survival Analysis, chapter 3, the Rx-only model).
    times = np.array(DRUG_T + PLACEBO_T, float)
    status = np.array(DRUG_S + PLACEBO_S, float)
    order = np.argsort(times, kind="stable")
    rx = np.array([0.0] * 21 + [1.0] * 21)
    r = lifefit.cox_hazard(times[order], status[order], rx[order].reshape(-1, 1))
    assert r.beta[0] == pytest.approx(1.509, abs=5e-4)
    assert 1.0 / math.sqrt(r.information[0]) == pytest.approx(0.410, abs=5e-4)
    assert r.iterations >= 1


def _gehan(x, dx, y, dy):
    """Gehan's W of sample 1 against sample 2 and Mantel's permutation
    variance, from the pair scores (+1: the first lifetime is definitely
    longer)."""
    def score(a, da, b, db):
        if (a > b and db) or (a == b and db and not da):
            return 1
        if (a < b and da) or (a == b and da and not db):
            return -1
        return 0
    both = list(zip(x, dx)) + list(zip(y, dy))
    w = sum(score(a, da, b, db) for a, da in zip(x, dx) for b, db in zip(y, dy))
    u = [sum(score(a, da, b, db) for b, db in both) for a, da in both]
    n1, n2 = len(x), len(y)
    v = n1 * n2 * sum(ui * ui for ui in u) / ((n1 + n2) * (n1 + n2 - 1))
    return w, v


def test_gehan_statistic_and_its_upper_tail():
    w, v = _gehan(DRUG_T, DRUG_S, PLACEBO_T, PLACEBO_S)
    r = lifefit.gehan(DRUG_T, DRUG_S, PLACEBO_T, PLACEBO_S)
    assert r.statistic == w
    assert r.probability == pytest.approx(1.0 - NormalDist().cdf(abs(w) / math.sqrt(v)), rel=1e-6)


def test_exponential_fit_closed_form():
    t = np.array(DRUG_T, float)
    d = np.array(DRUG_S, float)
    grid = np.array([5.0, 10.0, 20.0, 30.0])
    r = lifefit.exp_fitting(DRUG_T, DRUG_S, grid)
    rate = d.sum() / t.sum()
    assert r.estimate == pytest.approx(rate, rel=1e-14)
    widths = np.array([5.0, 7.5, 10.0, 10.0])
    f = rate * np.exp(-rate * grid)
    assert r.freq == pytest.approx(21 * widths * f, rel=1e-12)
    k, n = 1, 21
    assert r.criterion == pytest.approx(-2 * np.log(f).sum() + 2 * k + 2 * k * (k + 1) / (n - k - 1),
                                        rel=1e-12)


@pytest.mark.parametrize("call,fragment", [
    (lambda: lifefit.survive([1, 2, 3], [1, 0]), "disagrees with n = 3"),
    (lambda: lifefit.survive([1, 2, 3], [1, 2, 1]), "1 \\(event\\) or 0"),
    (lambda: lifefit.exp_fitting([1, 2, 3], [1, 1, 1], [1.0]), "m >= 2"),
    (lambda: lifefit.weibull_fitting([1, 2, 3], [1, 1, 1], [1.0, 2.0]), "more than 3 observations"),
    (lambda: lifefit.gehan([1, 2], [1, 1], [3], [0.5]), "status2"),
    (lambda: lifefit.cox_hazard([1, 2], [1, 1], [1.0, 2.0]), "2-D"),
])
def test_censored_samples_are_checked(call, fragment):
    with pytest.raises(ValueError, match=fragment):
        call()
