"""Tests of normality: moment tests, tests on the empirical distribution
function, the entropy test, the Shapiro-Wilk and Shapiro-Francia correlation
tests, multivariate tests and the Epps-Pulley test.

Each test returns its statistic and, except Vasicek's, one probability whose
tail is given per test: read the docstring before turning it into a p-value.
When the sample has zero spread (or the covariance matrix is singular) a test
returns statistic 0.0 and leaves the probability unwritten, which reads here
as NaN. The caller's data are never changed.
"""
from ._core import Array, Count, Export, Int, OutArray, OutReal, Real, define

_ZERO_SPREAD = ("With zero spread (or a NaN variance) the statistic is 0.0 and the probability NaN "
                "(left unwritten).")


def _univariate(c, least, summary, statistic, probability, most=2**31 - 1, notes=_ZERO_SPREAD):
    return Export(c, [Array("data", ("n",), doc="the sample"), Count("n", min=least, max=most),
                      OutReal("probability")],
                  "double", "statistic", summary=summary,
                  returns={"statistic": statistic, "probability": probability}, notes=notes)


def _multivariate(c, summary, statistic, probability):
    return Export(c, [Array("data", ("n", "p"), doc="n observations (rows) of p variables (columns)"),
                      Count("n"), Count("p"), OutReal("probability")],
                  "double", "statistic", summary=summary,
                  returns={"statistic": statistic, "probability": probability},
                  check=lambda c: None if c["n"] > c["p"] else
                  "needs more observations than variables, got n = %d, p = %d" % (c["n"], c["p"]),
                  notes="g_ik = d_i' S^-1 d_k, d_i the centred observations, S the sample covariance "
                        "matrix (divisor n - 1). With a singular S the statistic is 0.0 and the "
                        "probability NaN.")


_exports = [
    _univariate("SkewnessTest", 3, "Adjusted sample skewness G1 against its normal-theory standard error.",
                "G1", "lower tail: Phi(G1 / SE1)"),
    _univariate("KurtosisTest", 4, "Adjusted sample excess kurtosis G2 against its normal-theory "
                                   "standard error.", "G2", "lower tail: Phi(G2 / SE2)"),
    _univariate("DAgostinoTest", 2, "D'Agostino's D with its normal approximation (mean 0.28209479, "
                                    "sd 0.02998598/sqrt(n)).",
                "D", "lower tail: Phi(z)",
                notes="With zero spread both the statistic and the probability are 0.0."),
    _univariate("GearyTest", 2, "Geary's ratio a, mean absolute deviation over standard deviation.",
                "a", "lower tail: Phi(z), z from mean sqrt(2/pi) and sd 0.212297766/sqrt(n)"),
    _univariate("JarqueBeraTest", 2, "Jarque-Bera statistic JB.", "JB",
                "upper-tail chi-square(2) p-value"),
    _univariate("KolmogorovTest", 2, "Kolmogorov's D against the normal law fitted by the sample mean "
                                     "and sd.",
                "D", "lower tail: shifted-gamma approximation of the law of sqrt(n) D + 1/(6 sqrt(n)) "
                     "(0 when that is at most 0.2951); 1 - probability is the p-value"),
    Export("KolmogorovSimpleTest",
           [Array("data", ("n",), doc="the sample"), Real("mean", doc="mean of the normal law"),
            Real("sd", doc="standard deviation of the normal law (> 0, not checked)"), Count("n"),
            OutReal("probability")],
           "double", "statistic",
           summary="Kolmogorov's D against the normal law with the given mean and sd.",
           returns={"statistic": "D",
                    "probability": "lower tail: the limiting Kolmogorov distribution function at "
                                   "sqrt(n) D, within [0, 1]; 1 - probability is the p-value"}),
    _univariate("SmirnovTest", 2, "Smirnov's one-sided D+ against the fitted normal law.", "D+",
                "lower tail: lognormal approximation"),
    _univariate("AndersonDarlingTest", 2, "Anderson-Darling A^2 against the fitted normal law, without "
                                          "small-sample correction.",
                "A^2", "upper-tail p-value from Johnson's SU approximation"),
    _univariate("CramerVonMisesTest", 2, "Cramer-von Mises W^2 against the fitted normal law.", "W^2",
                "lower tail: lognormal approximation"),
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
           notes="With zero spread the statistic is 0.0 and expected and probability are NaN "
                 "(unwritten)."),
    Export("VasicekTest",
           [Array("data", ("n",), doc="the sample"), Count("n"), Int("m", min=1, doc="window, m >= 1"),
            OutReal("critical")],
           "double", "statistic",
           summary="Vasicek's entropy statistic K with window m.",
           returns={"statistic": "K (0.0 with zero spread)",
                    "critical": "critical value of K for (n, m): from a table for n <= 18 (0 where "
                                "m >= n/2), from a quadratic in n above 18; no probability"}),
    _univariate("ShapiroWilkTest", 3, "Shapiro-Wilk W from the four-decimal coefficients of Shapiro and "
                                      "Wilk (1965).",
                "W", "lower tail: Phi(z), z = delta_n ln((W - eps_n)/(1 - W)) - g_n; small values "
                     "speak against normality (it is the p-value); 0 for W <= eps_n, 1 for W >= 1",
                most=50,
                notes=_ZERO_SPREAD + " The normalising constants are the published ones for n = 3 ... "
                      "26 and 50, fitted estimates for n = 27 ... 49."),
    _univariate("ShapiroFranciaTest", 2, "Shapiro-Francia W' with Blom's normal scores.", "W'",
                "Phi of a Box-Cox transform of 1 - W', the lower tail of 1 - W': values near 1 speak "
                "against normality, 1 - probability is the p-value"),
    _multivariate("MardiaSkewnessTest", "Mardia's multivariate skewness.",
                  "sum_i sum_k g_ik^3 (n^2 b1p)",
                  "upper-tail chi-square p-value of sum/(6n) on p(p+1)(p+2)/6 degrees of freedom"),
    _multivariate("MardiaKurtosisTest", "Mardia's multivariate kurtosis.", "sum_i g_ii^2 (n b2p)",
                  "lower tail: Phi(z), z = (sum/n - p(p+2)) / sqrt(8p(p+2)/n)"),
    _multivariate("HenzeZirklerTest", "Henze-Zirkler test of multivariate normality.",
                  "s1 = sum_i sum_k exp(-beta^2 g_ik / 2), beta = (n(2p+1)/4)^(1/(p+4)) / sqrt 2",
                  "lower tail: Phi(T), T = s1/n^2 - 2c s2/n + c, c = (1 + beta^2)^(-p/2)"),
    _univariate("EppsPulleyTest", 2, "Epps-Pulley statistic T_EP of the sample in the given order.",
                "T_EP", "for 4 <= n <= 9 the upper tail c_n / T_EP^e_n within [0.0001, 0.9999]; "
                        "otherwise the lower tail Phi of a transform of the size-corrected T* (0 where "
                        "T* <= -0.020682)"),
]

define(globals(), "bellshape", _exports)


def plot_qq(data, ax=None, title=None):
    """Normal Q-Q plot of a sample: ordered values against Blom's normal scores
    Phi^-1((i - 3/8)/(n + 1/4)), with the line through the sample mean and sd.
    Imports matplotlib only when called; returns the Axes."""
    from . import plots
    return plots.qq(data, ax=ax, title=title)
