"""p-values beside the exports' probabilities: the tail each export documents
turned the right way, the alternatives of the tests with a symmetric law,
and the degrees of freedom and p-values of the table statistics, against R,
SciPy, statsmodels and closed forms."""
import ctypes
import math
from statistics import NormalDist

import numpy as np
import pytest

from statlibs import _core, bellshape, entropia, lifefit, tallygrid

# R datasets::mtcars$mpg, 32 fuel-consumption figures.
MPG = [21, 21, 22.8, 21.4, 18.7, 18.1, 14.3, 24.4, 22.8, 19.2, 17.8, 16.4, 17.3, 15.2, 10.4, 10.4,
       14.7, 32.4, 30.4, 33.9, 21.5, 15.5, 15.2, 13.3, 19.2, 27.3, 26, 30.4, 15.8, 19.7, 15, 21.4]


# R 4.2 with nortest 1.0-4: sf.test(mtcars$mpg)$p.value, cvm.test, lillie.test,
# ad.test and shapiro.test. The peers' approximations of the null laws differ
# from the exports' (Royston's for Shapiro-Wilk and Shapiro-Francia, Stephens'
# for the EDF tests), so they agree to about 0.01; a tail taken the wrong way
# round would be off by 0.7.
@pytest.mark.parametrize("f,r_pvalue", [
    (bellshape.shapiro_francia, 0.149487572575052),
    (bellshape.cramer_von_mises, 0.155805273975959),
    (bellshape.kolmogorov, 0.217118553921932),
    (bellshape.anderson_darling, 0.120737061441898),
    (bellshape.shapiro_wilk, 0.122881358539443),
])
def test_pvalues_agree_with_r_on_fuel_consumption(f, r_pvalue):
    assert f(MPG).pvalue == pytest.approx(r_pvalue, abs=0.01)


def _quantiles(n, inverse):
    return [inverse((i - 3 / 8) / (n + 1 / 4)) for i in range(1, n + 1)]


NORMAL = _quantiles(40, NormalDist().inv_cdf)         # Blom's normal scores
LOGNORMAL = [math.exp(v) for v in NORMAL]             # skewed, heavy upper tail
PERMUTED = [NORMAL[(7 * i) % 40] for i in range(40)]  # a second coordinate


@pytest.mark.parametrize("f,kwargs", [
    (bellshape.skewness, {}), (bellshape.kurtosis, {}), (bellshape.d_agostino, {}),
    (bellshape.geary, {}), (bellshape.jarque_bera, {}), (bellshape.kolmogorov, {}),
    (bellshape.smirnov, {}), (bellshape.anderson_darling, {}), (bellshape.cramer_von_mises, {}),
    (bellshape.shapiro_wilk, {}), (bellshape.shapiro_francia, {}), (bellshape.epps_pulley, {}),
])
def test_every_one_sample_pvalue_is_small_for_a_skewed_sample_and_large_for_normal_scores(f, kwargs):
    assert f(LOGNORMAL, **kwargs).pvalue < 0.01
    assert f(NORMAL, **kwargs).pvalue > 0.3


def test_pvalues_of_the_other_normality_tests_point_the_right_way():
    assert bellshape.kolmogorov_simple(LOGNORMAL, mean=0, sd=1).pvalue < 0.01
    assert bellshape.kolmogorov_simple(NORMAL, mean=0, sd=1).pvalue > 0.3
    # Frequencies falling away from the first class against a symmetric hump.
    assert bellshape.chi_square_fisher([30, 20, 12, 8, 5, 3], [1, 2, 3, 4, 5, 6]).pvalue < 0.01
    assert bellshape.chi_square_fisher([3, 12, 25, 25, 12, 3], [1, 2, 3, 4, 5, 6]).pvalue > 0.3
    # Epps-Pulley below ten observations: the upper-tail power law.
    eight = _quantiles(8, NormalDist().inv_cdf)
    assert bellshape.epps_pulley([math.exp(3 * v) for v in eight]).pvalue < 0.01
    assert bellshape.epps_pulley(eight).pvalue > 0.3
    skewed = np.column_stack([LOGNORMAL, [math.exp(v) for v in PERMUTED]])
    normal = np.column_stack([NORMAL, PERMUTED])
    for f in (bellshape.mardia_skewness, bellshape.mardia_kurtosis):
        assert f(skewed).pvalue < 0.01 and f(normal).pvalue > 0.2


def test_henze_zirkler_offers_no_pvalue():
    r = bellshape.henze_zirkler(np.column_stack([NORMAL, PERMUTED]))
    assert 0.0 <= r.probability <= 1.0 and math.isnan(r.pvalue)


# scipy 1.10.1 on MPG, n = 32: G1 = stats.skew(MPG, bias=False),
# SE1 = sqrt(6n(n-1)/((n-2)(n+1)(n+3))), z = G1/SE1, then
# 2*stats.norm.sf(abs(z)), stats.norm.sf(z), stats.norm.cdf(z); the same for
# stats.kurtosis(MPG, bias=False) with SE2 = sqrt(24n(n-1)^2/((n-3)(n-2)(n+3)(n+5))).
@pytest.mark.parametrize("f,two_sided,greater,less", [
    (bellshape.skewness, 0.10473758736578694, 0.05236879368289347, 0.9476312063171065),
    (bellshape.kurtosis, 0.9783086979870925, 0.5108456510064537, 0.48915434899354626),
])
def test_moment_tests_alternatives_against_scipy(f, two_sided, greater, less):
    assert f(MPG).pvalue == pytest.approx(two_sided, rel=1e-8)  # the default
    assert f(MPG, alternative="two-sided").pvalue == pytest.approx(two_sided, rel=1e-8)
    assert f(MPG, alternative="greater").pvalue == pytest.approx(greater, rel=1e-8)
    assert f(MPG, alternative="less").pvalue == pytest.approx(less, rel=1e-8)


def test_spread_ratio_tests_read_heavy_tails_as_less():
    # A lognormal sample has heavier tails than the normal: D'Agostino's D
    # and Geary's a fall below their normal values.
    for f in (bellshape.d_agostino, bellshape.geary):
        less = f(LOGNORMAL, alternative="less").pvalue
        greater = f(LOGNORMAL, alternative="greater").pvalue
        assert less < 0.01 and greater > 0.99
        assert f(LOGNORMAL).pvalue == pytest.approx(2 * less, rel=1e-12)


def test_zero_spread_gives_no_pvalue():
    # D'Agostino's export writes probability 0.0 for a constant sample; the
    # other tests leave it unwritten.
    r = bellshape.d_agostino([3.0] * 8)
    assert r.probability == 0.0 and math.isnan(r.pvalue)
    assert math.isnan(bellshape.geary([3.0] * 8).pvalue)


def test_hutcheson_against_scipy():
    # scipy 1.10.1: H = stats.entropy(p), V = (sum p ln^2 p - H^2)/N + (c - 1)/(2 N^2),
    # t = (H1 - H2)/sqrt(V1 + V2), df = (V1 + V2)^2/(V1^2/N1 + V2^2/N2):
    # 2*stats.t.sf(abs(t), df), stats.t.sf(t, df), stats.t.cdf(t, df).
    p1, p2 = [0.5, 0.3, 0.2], [0.8, 0.1, 0.1]  # sample 1 is the more diverse
    r = entropia.hutcheson(p1, 100, p2, 120)
    assert r.statistic == pytest.approx(4.58302426162535, rel=1e-12)
    assert r.pvalue == pytest.approx(8.732557922498446e-06, rel=1e-6)
    assert entropia.hutcheson(p1, 100, p2, 120, alternative="greater").pvalue == \
        pytest.approx(4.366278961249223e-06, rel=1e-6)
    assert entropia.hutcheson(p1, 100, p2, 120, alternative="less").pvalue == \
        pytest.approx(0.9999956337210387, rel=1e-12)
    # Exchanged samples: the statistic (|t|) is the same, the sense flips.
    assert entropia.hutcheson(p2, 120, p1, 100, alternative="less").pvalue == \
        pytest.approx(4.366278961249223e-06, rel=1e-6)


def _phi(z):
    return 0.5 * math.erfc(-z / math.sqrt(2))


def test_gehan_alternatives_follow_the_sign_of_w():
    # Samples (1, 2) and (3, 4), all events: every pair scores -1, W = -4;
    # pooled scores U = (-3, -1, 1, 3), S = 20, V = 2*20*2/4/3 = 20/3.
    upper = 1 - _phi(4 / math.sqrt(20 / 3))
    r = lifefit.gehan([1, 2], [1, 1], [3, 4], [1, 1])
    # (the kernel's normal law agrees with erfc to about 1e-11)
    assert r.statistic == -4.0 and r.probability == pytest.approx(upper, rel=1e-9)
    assert r.pvalue == pytest.approx(2 * upper, rel=1e-9)
    assert lifefit.gehan([1, 2], [1, 1], [3, 4], [1, 1], alternative="less").pvalue == \
        pytest.approx(upper, rel=1e-9)  # sample 1 fails sooner
    assert lifefit.gehan([1, 2], [1, 1], [3, 4], [1, 1], alternative="greater").pvalue == \
        pytest.approx(1 - upper, rel=1e-9)
    assert lifefit.gehan([3, 4], [1, 1], [1, 2], [1, 1], alternative="greater").pvalue == \
        pytest.approx(upper, rel=1e-9)


def _savage_z(first, second):
    # z of the exponential-score test with all observations events and no
    # ties, the larger sample (the first when sizes are equal) as reference.
    a, b = (first, second) if len(first) >= len(second) else (second, first)
    pooled = sorted(first + second)
    n = len(pooled)
    score = [sum(1 / (n - j) for j in range(k + 1)) for k in range(n)]
    u = sum(score[pooled.index(t)] for t in a)
    v0 = len(a) * len(b) / (n - 1)
    h = sum(1 / l for l in range(1, n + 1))
    return (u - len(a)) / math.sqrt((1 - h / n) * v0)


@pytest.mark.parametrize("first,second", [([1.0, 3.0], [2.0, 4.0]),         # sample 1 the reference
                                          ([1.0, 3.0], [2.0, 4.0, 5.0])])   # sample 2 the reference
def test_cox_alternatives_refer_to_sample_one_whichever_sample_is_the_reference(first, second):
    z = _savage_z(first, second)
    if len(first) == 2 and len(second) == 2:
        assert z == pytest.approx(-4 / math.sqrt(23), rel=1e-12)  # the worked example
    ones = lambda t: [1.0] * len(t)  # noqa: E731
    r = lifefit.cox(first, ones(first), second, ones(second), alternative="less")
    assert r.probability == pytest.approx(_phi(z), rel=1e-9)
    # Sample 1 holds the shorter lifetimes in both cases: 'less' is the
    # small one-sided p-value.
    sooner = _phi(z) if len(first) >= len(second) else 1 - _phi(z)
    assert r.pvalue == pytest.approx(sooner, rel=1e-9) and r.pvalue < 0.5
    assert lifefit.cox(first, ones(first), second, ones(second), alternative="greater").pvalue == \
        pytest.approx(1 - sooner, rel=1e-9)
    assert lifefit.cox(first, ones(first), second, ones(second)).pvalue == \
        pytest.approx(2 * sooner, rel=1e-9)


def test_alternative_is_checked():
    with pytest.raises(ValueError, match="alternative must be one of"):
        bellshape.skewness(MPG, alternative="two_sided")


TABLE = np.array([[12, 5, 3], [7, 9, 4], [2, 6, 11]], dtype=float)
SQUARE = np.array([[20, 5, 3], [10, 30, 4], [6, 9, 25]], dtype=float)


# scipy 1.10.1: stats.chi2_contingency(TABLE, correction=False, lambda_=...)
# with None, "log-likelihood", "cressie-read", "freeman-tukey" (lambda -1/2,
# which is 4 sum (sqrt O - sqrt E)^2, Hellinger's w = 0.5); statsmodels 0.13.5:
# SquareTable(SQUARE, shift_zeros=False).symmetry() (R mcnemar.test(SQUARE)
# gives the same 4.58974358974359 on 3 df, p 0.204423696054008),
# .homogeneity("stuart_maxwell") and .homogeneity("bhapkar").
@pytest.mark.parametrize("f,table,statistic,df,pvalue", [
    (tallygrid.chi_square, TABLE, 14.899348370927317, 4, 0.004914593165975364),
    (tallygrid.likelihood_ratio, TABLE, 15.083888851013274, 4, 0.004530351452620097),
    (tallygrid.cressie_read, TABLE, 14.814112810885316, 4, 0.005102702365646168),
    (tallygrid.hellinger, TABLE, 15.73457525638277, 4, 0.0033968094999997376),
    (tallygrid.bowker, SQUARE, 4.58974358974359, 3, 0.20442369605400845),
    (tallygrid.stuart_maxwell, SQUARE, 4.008948545861295, 2, 0.1347311088706905),
    (tallygrid.bhapkar, SQUARE, 4.157772621809743, 2, 0.12506942311801283),
])
def test_table_statistics_df_and_pvalue_against_scipy_and_statsmodels(f, table, statistic, df, pvalue):
    r = f(table)
    assert r.statistic == pytest.approx(statistic, rel=1e-12)
    assert r.df == df
    assert r.pvalue == pytest.approx(pvalue, rel=1e-9)


def test_empty_rows_take_no_degrees_of_freedom():
    # scipy 1.10.1: stats.chi2_contingency([[12, 5, 3], [2, 6, 11]],
    # correction=False) gives 11.787303485987696 on 2 df, p 0.0027568908358421057.
    r = tallygrid.chi_square([[12, 5, 3], [0, 0, 0], [2, 6, 11]])
    assert r.statistic == pytest.approx(11.787303485987696, rel=1e-12)
    assert r.df == 2 and r.pvalue == pytest.approx(0.0027568908358421057, rel=1e-9)
    r = tallygrid.chi_square([[12, 5, 3], [0, 0, 0]])
    assert r.df == 0 and math.isnan(r.pvalue)


def test_singular_marginal_homogeneity_gives_no_pvalue():
    # One off-diagonal pair: V = [[3, -3], [-3, 3]] is singular and the
    # exports return 0 although the margins differ.
    t = [[5, 3, 0], [0, 5, 0], [0, 0, 5]]
    for f in (tallygrid.stuart_maxwell, tallygrid.bhapkar):
        r = f(t)
        assert r.statistic == 0.0 and r.df == 2 and math.isnan(r.pvalue)
    # Equal margins: a true 0 and p-value 1.
    r = tallygrid.stuart_maxwell([[5, 2, 1], [2, 7, 3], [1, 3, 4]])
    assert r.statistic == 0.0 and r.pvalue == 1.0


def test_monte_carlo_pvalue_is_its_probability():
    r = tallygrid.freeman_halton_mc(TABLE, replicates=500)
    assert r.pvalue == r.probability


def _direct(lib, name, argtypes, *args):
    f = getattr(_core.library(lib), name)
    f.restype = ctypes.c_double
    f.argtypes = argtypes
    return f(*args)


def test_probabilities_are_bit_identical_to_direct_calls():
    d = ctypes.POINTER(ctypes.c_double)
    x = np.array(MPG, dtype=np.float64)
    for c, py in (("SkewnessTest", "skewness"), ("ShapiroFranciaTest", "shapiro_francia"),
                  ("EppsPulleyTest", "epps_pulley"), ("CramerVonMisesTest", "cramer_von_mises")):
        probability = ctypes.c_double()
        statistic = _direct("bellshape", c, [d, ctypes.c_int, d], x.ctypes.data_as(d), x.size,
                            ctypes.byref(probability))
        r = getattr(bellshape, py)(MPG, alternative="less") if py == "skewness" else getattr(bellshape, py)(MPG)
        assert (r.statistic, r.probability) == (statistic, probability.value), c
    table = np.asfortranarray(TABLE)
    assert tallygrid.chi_square(TABLE).statistic == _direct(
        "tallygrid", "ChiSquare", [d, ctypes.c_int, ctypes.c_int], table.ctypes.data_as(d), 3, 3)


def test_the_manual_page_covers_every_test():
    import importlib
    import os
    import statlibs
    from conftest import ROOT
    with open(os.path.join(ROOT, "docs", "reading-results.md"), encoding="utf-8") as f:
        page = f.read()
    for lib in statlibs.LIBRARIES:
        module = importlib.import_module("statlibs." + lib)
        for e in module.EXPORTS.values():
            if {"probability", "pvalue", "statistic"} & set(e.fields) or lib == "tallygrid":
                assert "`%s` (`%s`)" % (e.py, e.c) in page, (lib, e.c)
