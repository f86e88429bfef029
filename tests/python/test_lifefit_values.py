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


def _shuffled(*arrays, seed=3):
    order = np.random.default_rng(seed).permutation(len(arrays[0]))
    return [np.asarray(a, dtype=float)[order] for a in arrays]


@pytest.mark.parametrize("fn", [lifefit.survive, lifefit.hazard])
def test_product_limit_sample_in_any_order_gives_the_sorted_call(fn):
    # The export on the sample sorted by time (events first at a tie) is the
    # reference: its distinct times are those of adjacent unequal values.
    order = np.lexsort((-np.array(DRUG_S, float), np.array(DRUG_T, float)))
    direct = fn.bound  # the export's own binding, which sorts nothing
    reference = direct.once({"times": np.array(DRUG_T, float)[order],
                             "status": np.array(DRUG_S, float)[order], "level": 0.95}, {})
    got = fn(*_shuffled(DRUG_T, DRUG_S))
    for a, b in zip(got, reference):
        assert np.array_equal(np.asarray(a), np.asarray(b))
    assert list(got.event_times) == sorted(set(DRUG_T))


@pytest.mark.parametrize("fn", [lifefit.cox, lifefit.gehan])
def test_two_sample_results_do_not_depend_on_the_order_of_the_rows(fn):
    # Ties between events and censored times (6, 10, 8 ...) in both samples.
    expected = fn(DRUG_T, DRUG_S, PLACEBO_T, PLACEBO_S)
    for seed in (1, 2, 3):
        t1, s1 = _shuffled(DRUG_T, DRUG_S, seed=seed)
        t2, s2 = _shuffled(PLACEBO_T, PLACEBO_S, seed=seed + 10)
        got = fn(t1, s1, t2, s2)
        assert (got.statistic, got.probability) == (expected.statistic, expected.probability)
    # A censored time before an event at a tie gives the same as the canonical order.
    assert fn([6, 6, 7], [0, 1, 1], [1, 2, 3], [1, 1, 0]) == fn([6, 6, 7], [1, 0, 1], [1, 2, 3], [1, 1, 0])


# library(survival); f <- survfit(Surv(t, s) ~ 1, conf.type = CT, conf.int = 0.9) on the
# 6-MP group; cbind(f$time, f$lower, f$upper)[c(1, 2, 4, 6, 12), ] (options(digits = 15))
R_LIMITS = {
    "log": [(6, 0.740310276919454, 0.992413452111182), (7, 0.675683481120710, 0.963175089007617),
            (10, 0.610027736951344, 0.929335472610045), (13, 0.535081071271117, 0.890277478047202),
            (23, 0.273480944108293, 0.734474060868342)],
    "log-log": [(6, 0.671106780592173, 0.942159405720121), (7, 0.612478543985579, 0.910197832846683),
                (10, 0.551123381927885, 0.873581243274423), (13, 0.478700309674244, 0.829761065019832),
                (23, 0.226462088245011, 0.648113584140293)],
}


@pytest.mark.parametrize("conf_type", sorted(R_LIMITS))
def test_log_and_log_log_limits_are_those_of_r_survfit(conf_type):
    r = lifefit.survive(*_shuffled(DRUG_T, DRUG_S), level=0.9, conf_type=conf_type)
    times = list(r.event_times)
    for t, lower, upper in R_LIMITS[conf_type]:
        j = times.index(t)
        assert (r.lower[j], r.upper[j]) == pytest.approx((lower, upper), rel=1e-12)
    plain = lifefit.survive(DRUG_T, DRUG_S, level=0.9)
    assert np.array_equal(r.survival, plain.survival) and np.array_equal(r.std_error, plain.std_error)


def test_limits_where_survival_reaches_zero_or_stays_one():
    # survfit(Surv(c(6, 6, 6, 7, 10, 13, 16, 22, 23, 6, 9), c(rep(1, 9), 0, 0)) ~ 1,
    #   conf.type = "log"): at 23, S = 0 and both limits NA; at 6 the upper limit is 1.
    r = lifefit.survive([6, 6, 6, 7, 10, 13, 16, 22, 23, 6, 9], [1] * 9 + [0, 0], conf_type="log")
    assert (r.lower[0], r.upper[0]) == pytest.approx((0.5064467648313097, 1.0), rel=1e-12)
    assert math.isnan(r.lower[-1]) and math.isnan(r.upper[-1])
    # log-log is undefined where S = 1 (R: NA), as before the first event.
    r = lifefit.survive([1, 2, 3], [0, 1, 1], conf_type="log-log")
    assert r.survival[0] == 1.0 and math.isnan(r.lower[0]) and math.isnan(r.upper[0])
    with pytest.raises(ValueError, match="conf_type"):
        lifefit.survive([1, 2], [1, 1], conf_type="arcsine")
