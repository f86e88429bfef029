"""Values through the Python layer against independent references: closed
forms, published values and peer values (SciPy), each with its source. These
check that the layer hands the right arrays, layouts and counts to each
export and reads back the right outputs; the libraries' own test suites
cover the numerics in depth."""
import math
from statistics import NormalDist

import numpy as np
import pytest

from statlibs import bellshape, entropia, fitmodels, proxmap, tallygrid

# Weights in pounds of 11 men, the worked example of Shapiro and Wilk (1965),
# Biometrika 52, 591-611: W = 0.79, significant at the 1 % level.
WEIGHTS = [148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236]

SAMPLE = [2.1, 3.4, 1.9, 5.6, 4.4, 3.3, 2.8, 6.1, 4.0, 3.7, 2.2, 5.0]
TABLE = np.array([[12, 5, 3], [7, 9, 4], [2, 6, 11]], dtype=float)


def test_entropy_indices_closed_forms():
    assert entropia.entropy([0.25] * 4, unit=math.log(2)) == pytest.approx(2.0, abs=1e-15)
    assert entropia.max_entropy(categories=8, unit=math.log(2)) == pytest.approx(3.0, abs=1e-15)
    assert entropia.rel_entropy(h_max=4.0, h=1.0) == 0.25
    assert entropia.surplus(h_max=4.0, h=1.0) == 75.0
    assert entropia.organization(h_max=4.0, h=1.0) == 3.0
    # (S2 - S1^2)/N + (n - 1)/(2 N^2) for p = (1/2, 1/2) in nats: S2 = S1^2,
    # so 1/(2 * 100).
    assert entropia.dispersion_entropy([0.5, 0.5], observations=10) == pytest.approx(0.005, rel=1e-14)
    r = entropia.hutcheson([0.5, 0.5], 10, [0.5, 0.5], 10)
    assert (r.statistic, r.probability) == (0.0, 0.5)


def test_shapiro_wilk_published_example():
    r = bellshape.shapiro_wilk(WEIGHTS)
    assert round(r.statistic, 2) == 0.79
    assert r.probability < 0.01
    # scipy 1.10.1 scipy.stats.shapiro(WEIGHTS).statistic = 0.7888147830963135
    # (Royston's coefficients; four-decimal coefficients agree to 1e-4).
    assert r.statistic == pytest.approx(0.7888147830963135, abs=1e-4)


# scipy 1.10.1 on SAMPLE: stats.skew(bias=False), stats.kurtosis(bias=False),
# stats.jarque_bera, stats.anderson(SAMPLE, "norm").statistic,
# stats.kstest(SAMPLE, "norm", args=(3.5, 1.5)).statistic and
# stats.kstwobign.cdf(sqrt(12) D).
@pytest.mark.parametrize("f,kwargs,statistic,probability", [
    (bellshape.skewness, {}, 0.3624867795853819, None),
    (bellshape.kurtosis, {}, -0.8525768563004905, None),
    (bellshape.jarque_bera, {}, 0.6972129080636471, 0.7056707895246082),
    (bellshape.anderson_darling, {}, 0.20508255971239464, None),
    (bellshape.kolmogorov_simple, {"mean": 3.5, "sd": 1.5}, 0.1430611921955091, 0.03329718476143442),
])
def test_univariate_tests_against_scipy(f, kwargs, statistic, probability):
    r = f(SAMPLE, **kwargs)
    assert r.statistic == pytest.approx(statistic, rel=1e-9)
    if probability is not None:
        assert r.probability == pytest.approx(probability, rel=1e-8)
    assert 0.0 <= r.probability <= 1.0


def test_zero_spread_leaves_probability_nan():
    r = bellshape.geary([3.0] * 10)
    assert r.statistic == 0.0 and math.isnan(r.probability)


def test_chi_square_fisher_returns_expected_frequencies():
    frequencies = [2.0, 8.0, 20.0, 25.0, 18.0, 7.0]
    values = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
    r = bellshape.chi_square_fisher(frequencies, values)
    assert r.expected.shape == (6,) and np.all(np.isfinite(r.expected))
    # Pearson's X from its own expected frequencies.
    x = sum((o - e) ** 2 / e for o, e in zip(frequencies, r.expected))
    assert r.statistic == pytest.approx(x, rel=1e-12)


# scipy 1.10.1: stats.contingency.chi2_contingency(TABLE, correction=False)
# (also with lambda_="log-likelihood"), stats.power_divergence(...,
# lambda_="cressie-read"), stats.contingency.association(method="cramer" /
# "pearson"), stats.kendalltau on the table expanded to pairs,
# stats.somersd(TABLE) and stats.somersd(TABLE.T).
def test_table_statistics_against_scipy():
    assert tallygrid.chi_square(TABLE).statistic == pytest.approx(14.899348370927317, rel=1e-13)
    assert tallygrid.likelihood_ratio(TABLE).statistic == pytest.approx(15.083888851013274, rel=1e-13)
    assert tallygrid.cressie_read(TABLE, lambda_=2 / 3).statistic == pytest.approx(14.81411281088532,
                                                                   rel=1e-12)
    assert tallygrid.cramer(TABLE).v == pytest.approx(0.35533880193471834, rel=1e-13)
    c = tallygrid.pearson_x(TABLE)
    assert c.coefficient == pytest.approx(0.44901756764352235, rel=1e-13)
    assert c.chi_square == pytest.approx(14.899348370927317, rel=1e-13)
    assert tallygrid.kendall(TABLE).tau_b == pytest.approx(0.41932716212290655, rel=1e-13)
    d = tallygrid.somers(TABLE)
    assert d.d_columns_given_rows == pytest.approx(0.4189655172413793, rel=1e-13)
    assert d.d_rows_given_columns == pytest.approx(0.41968911917098445, rel=1e-13)


def test_symmetry_of_a_symmetric_table_is_zero():
    sym = np.array([[5, 2, 1], [2, 7, 3], [1, 3, 4]], dtype=float)
    assert tallygrid.bowker(sym).statistic == 0.0
    assert tallygrid.stuart_maxwell(sym).statistic == 0.0


def test_monte_carlo_p_value_is_a_probability():
    p = tallygrid.freeman_halton_mc(TABLE, replicates=2000).probability
    assert 0.0 <= p <= 1.0 and p * 2000 == round(p * 2000)


def test_distances_and_classical_scaling():
    pts = np.array([[0, 0], [3, 4], [1, 1], [-2, 5.0]])
    # scipy 1.10.1 scipy.spatial.distance.cdist(pts, pts)[1] and
    # cdist(pts, pts, "cityblock")[3]
    assert proxmap.difference_matrix(pts)[1] == pytest.approx([5.0, 0.0, 3.605551275463989, 5.0990195135927845])
    assert list(proxmap.difference_matrix(pts, metric=2)[3]) == [7.0, 6.0, 7.0, 0.0]
    # Points 0, 3, 5 on a line: one positive eigenvalue, the centred sum of
    # squares (8/3)^2 + (1/3)^2 + (7/3)^2 = 114/9, and principal coordinates
    # that reproduce the distances.
    r = proxmap.torgerson(proxmap.scalar_matrix(proxmap.difference_matrix([[0.0], [3.0], [5.0]])))
    assert r.eigenvalues[0] == pytest.approx(114 / 9, rel=1e-12) and r.dimensions >= 1
    first = r.coordinates[:, 0]
    assert abs(first[0] - first[1]) == pytest.approx(3.0, rel=1e-10)
    assert abs(first[0] - first[2]) == pytest.approx(5.0, rel=1e-10)


X = np.column_stack([np.ones(6), np.arange(6.0)])
Y = np.array([1.0, 3.0, 2.0, 5.0, 4.0, 6.0])


def test_least_squares_against_normal_equations():
    r = fitmodels.linear_regression(Y, X)
    b, *_ = np.linalg.lstsq(X, Y, rcond=None)
    inverse = np.linalg.inv(X.T @ X)
    assert r.coefficients == pytest.approx(b, rel=1e-12)
    assert r.inverse == pytest.approx(inverse, rel=1e-12)
    assert r.leverages == pytest.approx(np.diag(X @ inverse @ X.T), rel=1e-12)
    assert r.root_diagonal == pytest.approx(np.sqrt(np.diag(inverse)), rel=1e-12)


def test_durbin_watson_moments_from_their_traces():
    x = np.column_stack([np.ones(10), np.arange(10.0), np.arange(10.0) ** 2 / 10])
    t, k = x.shape
    a = 2 * np.eye(t) - np.eye(t, k=1) - np.eye(t, k=-1)
    a[0, 0] = a[-1, -1] = 1
    m = np.eye(t) - x @ np.linalg.inv(x.T @ x) @ x.T
    p, q = np.trace(m @ a), np.trace(m @ a @ m @ a)
    nu = t - k - 1
    r = fitmodels.durbin_watson_beta_pars(x)
    assert r.mean == pytest.approx(p / nu, rel=1e-10)
    assert r.variance == pytest.approx(2 * (q - p * p / nu) / (nu * (nu + 2)), rel=1e-9)


# One binary regressor with an intercept: the maximum-likelihood fit
# reproduces the two group means, so the coefficients are the link of the
# first group's mean and the difference of the links (closed forms).
GROUP = np.array([0.0] * 8 + [1.0] * 10)
DESIGN = np.column_stack([np.ones(18), GROUP])


def test_glms_with_one_binary_regressor_match_the_closed_forms():
    y = np.array([1, 0, 0, 1, 0, 0, 0, 1] + [1, 1, 0, 1, 1, 1, 0, 1, 1, 1], dtype=float)
    p0, p1 = 3 / 8, 8 / 10
    logit = lambda p: math.log(p / (1 - p))  # noqa: E731
    r = fitmodels.logistic_regression(y, DESIGN)
    assert r.coefficients == pytest.approx([logit(p0), logit(p1) - logit(p0)], rel=1e-9)
    v0, v1 = 1 / (8 * p0 * (1 - p0)), 1 / (10 * p1 * (1 - p1))
    assert r.variances == pytest.approx([v0, v0 + v1], rel=1e-8)
    z = NormalDist().inv_cdf
    r = fitmodels.probit_regression(y, DESIGN)
    # within the convergence test's relative step of 1e-6 (the converging
    # Newton step is not applied)
    assert r.coefficients == pytest.approx([z(p0), z(p1) - z(p0)], rel=1e-6)
    counts = np.array([2, 0, 1, 3, 1, 2, 0, 3] + [4, 6, 3, 5, 2, 4, 7, 5, 3, 6], dtype=float)
    m0, m1 = counts[:8].mean(), counts[8:].mean()
    r = fitmodels.poisson_regression(counts, DESIGN)
    assert r.coefficients == pytest.approx([math.log(m0), math.log(m1 / m0)], rel=1e-9)
    assert r.variances == pytest.approx([1 / counts[:8].sum(), 1 / counts[:8].sum() + 1 / counts[8:].sum()],
                                        rel=1e-8)


def test_complete_separation_raises_singular_with_the_last_iterate():
    y = GROUP.copy()
    with pytest.raises(Exception) as info:
        fitmodels.logistic_regression(y, DESIGN, max_iterations=200)
    e = info.value
    assert e.status in (-2, -3)
    assert e.partial is not None and e.partial.coefficients.shape == (2,)
    assert e.partial.iterations == 200  # unchanged on failure


GROUPED = np.array([[1, 2], [2, 1], [1.5, 1.8], [2.2, 2.5], [5, 6], [6, 5], [5.5, 5.2], [6.1, 6.4]])


def test_discriminant_fits_against_group_means_and_covariances():
    labels = ["a"] * 4 + ["b"] * 4
    lda = fitmodels.lda(GROUPED, labels)
    assert lda.classes == ("a", "b")
    for k, rows in enumerate((GROUPED[:4], GROUPED[4:])):
        cov = np.cov(rows, rowvar=False)
        assert lda.means[:, k] == pytest.approx(rows.mean(axis=0), rel=1e-13)
        assert lda.covariances[k] == pytest.approx(cov, rel=1e-12)
        assert lda.root_determinants[k] == pytest.approx(math.sqrt(np.linalg.det(cov)), rel=1e-10)
    # Fisher's functions: constant -m' S^-1 m / 2 and coefficients S^-1 m,
    # S the pooled covariance on N - g degrees of freedom.
    fda = fitmodels.fda(GROUPED, labels)
    pooled = (3 * np.cov(GROUPED[:4], rowvar=False) + 3 * np.cov(GROUPED[4:], rowvar=False)) / 6
    for k, rows in enumerate((GROUPED[:4], GROUPED[4:])):
        a = np.linalg.solve(pooled, rows.mean(axis=0))
        assert fda.functions[1:, k] == pytest.approx(a, rel=1e-10)
        assert fda.functions[0, k] == pytest.approx(-rows.mean(axis=0) @ a / 2, rel=1e-10)
    # Each classifier puts a point near group b's centre in group b.
    assert fitmodels.fda_class([5.5, 5.5], fda).labels == "b"
    assert fitmodels.lda_class([5.5, 5.5], lda).labels == "b"
    cda = fitmodels.cda(GROUPED, labels)
    assert fitmodels.cda_class([5.5, 5.5], cda) == "b"
    assert fitmodels.cda_class([1.5, 1.5], cda) == "a"


@pytest.mark.parametrize("kwargs,fragment", [
    ({"sizes": [4, 3], "indices": list(range(1, 9))}, "add up to 7"),
    ({"sizes": [7, 1], "indices": list(range(1, 9))}, "at least two observations"),
    ({"sizes": [8, 0], "indices": list(range(1, 9))}, "at least two observations"),
    ({"sizes": [4, 4], "indices": [0] + list(range(2, 9))}, "1-based rows"),
    ({"sizes": [4.5, 4], "indices": list(range(1, 9))}, "whole numbers"),
])
def test_group_descriptions_are_checked(kwargs, fragment):
    with pytest.raises(ValueError, match=fragment):
        fitmodels.EXPORT_FRAME["fda"](GROUPED, **kwargs)


def test_lda_needs_more_observations_than_variables_in_each_group():
    with pytest.raises(ValueError, match="more observations than variables"):
        fitmodels.EXPORT_FRAME["lda"](GROUPED, [6, 2], list(range(1, 9)))
    with pytest.raises(ValueError, match="class 2 has 2"):
        fitmodels.lda(GROUPED, [1] * 6 + [2] * 2)
