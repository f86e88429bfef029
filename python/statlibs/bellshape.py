"""Tests of normality: moment tests, tests on the empirical distribution
function, the entropy test, the Shapiro-Wilk and Shapiro-Francia correlation
tests, multivariate tests and the Epps-Pulley test.

Each test returns its statistic and, except Vasicek's, the probability that
the export computes (its tail is given per test) and `pvalue`, the p-value
formed from that probability; the moment tests whose statistic is referred to
a normal law take `alternative`. When the sample has zero spread (or the
covariance matrix is singular) a test returns statistic 0.0 and leaves the
probability unwritten, which reads here as NaN, and so is the p-value. The
one-sample tests take a stack of samples along `axis`, spread over `workers`
threads. The caller's data are never changed.
"""
import math
from typing import Any, Optional

from numpy.typing import ArrayLike

from ._core import (Array, Count, Export, Int, OutArray, OutReal, Real, Tail, define, tail_complement,
                    tail_is_probability, tail_symmetric)

_ZERO_SPREAD = ("With zero spread (or a NaN variance) the statistic is 0.0 and the probability NaN "
                "(left unwritten).")


def _univariate(c, least, summary, statistic, probability, tail, most=2**31 - 1, notes=_ZERO_SPREAD,
                examples=""):
    return Export(c, [Array("data", ("n",), doc="the sample"), Count("n", min=least, max=most),
                      OutReal("probability")],
                  "double", "statistic", summary=summary,
                  returns={"statistic": statistic, "probability": probability}, notes=notes,
                  derived=[tail], axis=True, examples=examples)


def _multivariate(c, summary, statistic, probability, tail, examples=""):
    return Export(c, [Array("data", ("n", "p"), doc="n observations (rows) of p variables (columns)"),
                      Count("n"), Count("p"), OutReal("probability")],
                  "double", "statistic", summary=summary,
                  returns={"statistic": statistic, "probability": probability},
                  derived=[tail], examples=examples,
                  check=lambda c: None if c["n"] > c["p"] else
                  "needs more observations than variables, got n = %d, p = %d" % (c["n"], c["p"]),
                  notes="g_ik = d_i' S^-1 d_k, d_i the centred observations, S the sample covariance "
                        "matrix (divisor n - 1). With a singular S the statistic is 0.0 and the "
                        "probability NaN.")


_SHAPE = "the sample is drawn from a normal law; "

_SKEWNESS = tail_symmetric({
    "two-sided": "the sample comes from a skewed law, either way",
    "less": "it comes from a law skewed to the left (the lower tail drawn out, skewness below 0)",
    "greater": "it comes from a law skewed to the right (the upper tail drawn out, skewness above 0)"})

_KURTOSIS = tail_symmetric({
    "two-sided": "the law's tails differ from the normal's, either way",
    "less": "the law has lighter tails than the normal (excess kurtosis below 0)",
    "greater": "the law has heavier tails than the normal (excess kurtosis above 0)"})


def _spread_ratio(name, normal):
    # D'Agostino's D and Geary's a are ratios of a measure of spread to the
    # standard deviation; heavy tails inflate the standard deviation more, so
    # they make the ratio small and light tails make it large.
    return {
        "two-sided": "%s differs from its normal value %s, either way" % (name, normal),
        "less": "%s is below %s: the law has heavier tails than the normal" % (name, normal),
        "greater": "%s is above %s: the law has lighter tails than the normal" % (name, normal)}


def _epps_pulley_tail():
    def form(p, alternative, call):
        return p if 4 <= call.counts["n"] <= 9 else 1.0 - p
    return Tail(form, "the probability for 4 <= n <= 9 (an upper tail), 1 - probability otherwise "
                      "(a lower tail of a statistic that rejects when large)")


# The export's T takes the products g_ik themselves in the kernel of its
# double sum (not the squared distances between observations) and the same c
# in its constant term, so it is not Henze and Zirkler's statistic, and the
# standard normal is not its law under normality: for normal samples of 50 and
# more, 1 - Phi(T) is below 0.05 nearly always.
_HZ_NO_PVALUE = ("none (NaN): T is formed from the products g_ik rather than the distances between "
                 "observations, so the standard normal is not its law under normality and neither "
                 "probability nor 1 - probability is a p-value (for normal samples of 50 and more, "
                 "1 - probability falls below 0.05 nearly always)")

def _expected_labels(values, labels):
    # Expected frequencies indexed like a pandas Series of frequencies.
    if "frequencies" in labels:
        import pandas
        values["expected"] = pandas.Series(values["expected"], index=labels["frequencies"][0],
                                           name="expected")
    return values


_UPPER = tail_is_probability("the probability itself (an upper tail)")
_LOWER = tail_complement()

_exports = [
    _univariate("SkewnessTest", 3, "Adjusted sample skewness G1 against its normal-theory standard error.",
                "G1", "lower tail: Phi(G1 / SE1)", _SKEWNESS,
                examples="""
                >>> r = skewness([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.probability, 4), round(r.pvalue, 4)
                (1.6971, 0.9685, 0.063)
                >>> round(skewness([1, 2, 3, 4, 10], alternative='greater').pvalue, 4)
                0.0315
                """),
    _univariate("KurtosisTest", 4, "Adjusted sample excess kurtosis G2 against its normal-theory "
                                   "standard error.", "G2", "lower tail: Phi(G2 / SE2)", _KURTOSIS,
                examples="""
                >>> r = kurtosis([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.pvalue, 4)
                (3.152, 0.115)
                """),
    _univariate("DAgostinoTest", 2, "D'Agostino's D with its normal approximation (mean 0.28209479, "
                                    "sd 0.02998598/sqrt(n)).",
                "D", "lower tail: Phi(z)",
                tail_symmetric(_spread_ratio("D", "0.28209479"),
                               undefined=lambda call: call.values["statistic"] == 0.0),
                notes="With zero spread both the statistic and the probability are 0.0; the p-value "
                      "is then NaN.",
                examples="""
                >>> r = d_agostino([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.probability, 4), round(r.pvalue, 4)
                (0.253, 0.015, 0.0299)
                """),
    _univariate("GearyTest", 2, "Geary's ratio a, mean absolute deviation over standard deviation.",
                "a", "lower tail: Phi(z), z from mean sqrt(2/pi) and sd 0.212297766/sqrt(n)",
                tail_symmetric(_spread_ratio("a", "sqrt(2/pi)")),
                examples="""
                >>> r = geary([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.pvalue, 4)
                (0.7589, 0.6817)
                """),
    _univariate("JarqueBeraTest", 2, "Jarque-Bera statistic JB.", "JB",
                "upper-tail chi-square(2) p-value", _UPPER,
                examples="""
                >>> r = jarque_bera([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.pvalue, 4)
                (1.0894, 0.58)
                """),
    _univariate("KolmogorovTest", 2, "Kolmogorov's D against the normal law fitted by the sample mean "
                                     "and sd.",
                "D", "lower tail: shifted-gamma approximation of the law of sqrt(n) D + 1/(6 sqrt(n)) "
                     "(0 when that is at most 0.2951); 1 - probability is the p-value", _LOWER,
                examples="""
                >>> r = kolmogorov([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.probability, 4), round(r.pvalue, 4)
                (0.3, 0.7908, 0.2092)
                """),
    Export("KolmogorovSimpleTest",
           [Array("data", ("n",), doc="the sample"), Real("mean", doc="mean of the normal law"),
            Real("sd", doc="standard deviation of the normal law (> 0, not checked)"), Count("n"),
            OutReal("probability")],
           "double", "statistic",
           summary="Kolmogorov's D against the normal law with the given mean and sd.",
           returns={"statistic": "D",
                    "probability": "lower tail: the limiting Kolmogorov distribution function at "
                                   "sqrt(n) D, within [0, 1]; 1 - probability is the p-value"},
           derived=[_LOWER], axis=True,
           examples="""
           >>> r = kolmogorov_simple([1, 2, 3, 4, 10], mean=4, sd=3.5)
           >>> round(r.statistic, 4), round(r.pvalue, 4)
           (0.3, 0.7591)
           """),
    _univariate("SmirnovTest", 2, "Smirnov's one-sided D+ against the fitted normal law.", "D+",
                "lower tail: lognormal approximation", _LOWER,
                examples="""
                >>> r = smirnov([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.pvalue, 4)
                (0.3, 0.1048)
                """),
    _univariate("AndersonDarlingTest", 2, "Anderson-Darling A^2 against the fitted normal law, without "
                                          "small-sample correction.",
                "A^2", "upper-tail p-value from Johnson's SU approximation", _UPPER,
                examples="""
                >>> r = anderson_darling([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.pvalue, 4)
                (0.4708, 0.2342)
                """),
    _univariate("CramerVonMisesTest", 2, "Cramer-von Mises W^2 against the fitted normal law.", "W^2",
                "lower tail: lognormal approximation", _LOWER,
                examples="""
                >>> r = cramer_von_mises([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.pvalue, 4)
                (0.0819, 0.1852)
                """),
    Export("ChiSquareFisherTest",
           [Array("frequencies", ("k",), doc="grouped frequencies"),
            OutArray("expected", ("k",)),
            Array("values", ("k",), doc="ascending class midpoints, as many as frequencies"),
            Count("k", min=4), OutReal("probability")],
           "double", "statistic",
           summary="Pearson's chi-square X between grouped frequencies at the class midpoints and a "
                   "normal law fitted to the groups.",
           returns={"statistic": "X",
                    "expected": "expected frequencies under the fitted normal law",
                    "probability": "upper-tail chi-square(k - 3) p-value"},
           derived=[_UPPER], relabel=_expected_labels,
           notes="With zero spread the statistic is 0.0 and expected and probability are NaN "
                 "(unwritten). nan_policy='omit' leaves out the classes whose frequency or value "
                 "is NaN.",
           examples="""
           >>> r = chi_square_fisher([2, 8, 20, 25, 18, 7], [1, 2, 3, 4, 5, 6])
           >>> round(r.statistic, 4), round(r.pvalue, 4)
           (0.7075, 0.8714)
           """),
    Export("VasicekTest",
           [Array("data", ("n",), doc="the sample"), Count("n"), Int("m", min=1, doc="window, m >= 1"),
            OutReal("critical")],
           "double", "statistic",
           summary="Vasicek's entropy statistic K with window m.",
           returns={"statistic": "K (0.0 with zero spread)",
                    "critical": "critical value of K for (n, m): from a table for n <= 18 (0 where "
                                "m >= n/2), from a quadratic in n above 18; no probability"},
           axis=True,
           notes="There is no probability and no p-value: a K below the critical value rejects "
                 "normality at the level of the table.",
           examples="""
           >>> r = vasicek([1, 2, 3, 4, 10], m=2)
           >>> round(r.statistic, 4), r.critical
           (1.9635, 1.7)
           """),
    _univariate("ShapiroWilkTest", 3, "Shapiro-Wilk W from the four-decimal coefficients of Shapiro and "
                                      "Wilk (1965).",
                "W", "lower tail: Phi(z), z = delta_n ln((W - eps_n)/(1 - W)) - g_n; small values "
                     "speak against normality (it is the p-value); 0 for W <= eps_n, 1 for W >= 1",
                tail_is_probability("the probability itself (the lower tail of W, which rejects "
                                    "when small)"),
                most=50,
                notes=_ZERO_SPREAD + " The normalising constants are the published ones for n = 3 ... "
                      "26 and 50, fitted estimates for n = 27 ... 49.",
                examples="""
                >>> r = shapiro_wilk([148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236])
                >>> round(r.statistic, 4), round(r.pvalue, 4)
                (0.7888, 0.0091)
                """),
    _univariate("ShapiroFranciaTest", 2, "Shapiro-Francia W' with Blom's normal scores.", "W'",
                "Phi of a Box-Cox transform of 1 - W', the lower tail of 1 - W': values near 1 speak "
                "against normality, 1 - probability is the p-value",
                tail_complement("1 - probability, the upper tail of 1 - W' (small W' rejects)"),
                examples="""
                >>> r = shapiro_francia([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.probability, 4), round(r.pvalue, 4)
                (0.8227, 0.8866, 0.1134)
                """),
    _multivariate("MardiaSkewnessTest", "Mardia's multivariate skewness.",
                  "sum_i sum_k g_ik^3 (n^2 b1p)",
                  "upper-tail chi-square p-value of sum/(6n) on p(p+1)(p+2)/6 degrees of freedom",
                  _UPPER,
                  examples="""
                  >>> r = mardia_skewness([[1, 2], [2, 1], [3, 4], [4, 3], [10, 6]])
                  >>> round(r.statistic, 4), round(r.pvalue, 4)
                  (25.5006, 0.9316)
                  """),
    _multivariate("MardiaKurtosisTest", "Mardia's multivariate kurtosis.", "sum_i g_ii^2 (n b2p)",
                  "lower tail: Phi(z), z = (sum/n - p(p+2)) / sqrt(8p(p+2)/n)",
                  tail_symmetric({
                      "two-sided": "the law's tails differ from the normal's, either way",
                      "less": "the law has lighter tails than the normal (b2p below p(p+2))",
                      "greater": "the law has heavier tails than the normal (b2p above p(p+2))"}),
                  examples="""
                  >>> r = mardia_kurtosis([[1, 2], [2, 1], [3, 4], [4, 3], [10, 6]])
                  >>> round(r.statistic, 4), round(r.pvalue, 4)
                  (18.1031, 0.2209)
                  """),
    _multivariate("HenzeZirklerTest", "Henze-Zirkler test of multivariate normality.",
                  "s1 = sum_i sum_k exp(-beta^2 g_ik / 2), beta = (n(2p+1)/4)^(1/(p+4)) / sqrt 2",
                  "lower tail: Phi(T), T = s1/n^2 - 2c s2/n + c, c = (1 + beta^2)^(-p/2)",
                  Tail(lambda p, alternative, call: math.nan, _HZ_NO_PVALUE),
                  examples="""
                  >>> r = henze_zirkler([[1, 2], [2, 1], [3, 4], [4, 3], [10, 6]])
                  >>> round(r.statistic, 4), round(r.probability, 4), r.pvalue
                  (28.2131, 0.8205, nan)
                  """),
    _univariate("EppsPulleyTest", 2, "Epps-Pulley statistic T_EP of the sample in the given order.",
                "T_EP", "for 4 <= n <= 9 the upper tail c_n / T_EP^e_n within [0.0001, 0.9999]; "
                        "otherwise the lower tail Phi of a transform of the size-corrected T* (0 where "
                        "T* <= -0.020682)", _epps_pulley_tail(),
                examples="""
                >>> r = epps_pulley([1, 2, 3, 4, 10])
                >>> round(r.statistic, 4), round(r.pvalue, 4)
                (0.2227, 0.1626)
                """),
]

define(globals(), "bellshape", _exports)


def plot_qq(data: ArrayLike, ax: Any = None, title: Optional[str] = None) -> Any:
    """Normal Q-Q plot of a sample: ordered values against Blom's normal scores
    Phi^-1((i - 3/8)/(n + 1/4)), with the line through the sample mean and sd.
    Imports matplotlib only when called; returns the Axes.

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> ax = plot_qq([148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236])
    >>> len(ax.lines) >= 1
    True
    """
    from . import plots
    return plots.qq(data, ax=ax, title=title)
