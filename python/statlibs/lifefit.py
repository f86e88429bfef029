"""Survival analysis of censored samples: product-limit survival and
cumulative hazard, lifetime distribution fits, two-sample tests and
proportional-hazards regression.

A censored sample is a pair of equal-length sequences: times and statuses,
status 1 marking an observed event and 0 a censored observation (checked
here). The lifetime fits also take an ascending grid x of at least two points
and return the expected frequencies n w_i f(x_i) on it (w_i the grid widths,
f the fitted density) and the corrected Akaike criterion
-2 L + 2k + 2k(k+1)/(n-k-1) with L = sum_i ln f(x_i) over the grid.
"""
import numpy as np

from ._core import (Array, Count, Export, NoMemoryError, OutArray, OutInt, OutReal, Real, define,
                    tail_folded, tail_symmetric)


def _statuses(arrays):
    for name in ("status", "status1", "status2"):
        s = arrays.get(name)
        if s is not None and s.size and not np.all((s == 0.0) | (s == 1.0)):
            return "%s must hold 1 (event) or 0 (censored)" % name
    return None


def _sorted_censored(arrays):
    t = arrays["times"]
    if t.size > 1 and not np.all(t[1:] >= t[:-1]):
        return "times must be non-decreasing"
    return _statuses(arrays)


def _sample():
    return [Array("times", ("n",), doc="observed or censored times"),
            Array("status", ("n",), doc="1 event, 0 censored, one per time")]


def _product_limit(c, estimate, summary, estimate_doc):
    def finish(values, status, counts):
        m = values[2]
        if m == 0:  # a sample of n >= 1 has a distinct time: the scratch was refused
            raise NoMemoryError("%s returned no distinct time: a scratch allocation failed" % c,
                                status=-1, export=c)
        return [values[0][:m], values[1][:m], m, values[3][:m], values[4][:m], values[5][:m]]
    return Export(c, _sample() + [Count("n"), OutArray(estimate, ("n",)), OutArray("eventTimes", ("n",)),
                                  OutInt("m"),
                                  Real("level", default=0.95, doc="confidence level of the limits"),
                                  OutArray("stdError", ("n",)), OutArray("lower", ("n",)),
                                  OutArray("upper", ("n",))],
                  "none", summary=summary, finish=finish,
                  returns={estimate: estimate_doc,
                           "event_times": "the m distinct times",
                           "m": "number of distinct times",
                           "std_error": "standard error at each distinct time",
                           "lower": "lower limit, estimate - z std_error, z the normal (level+1)/2 "
                                    "quantile, clipped to [0, 1]",
                           "upper": "upper limit, estimate + z std_error, clipped to [0, 1]"},
                  notes="times must be non-decreasing (checked). NoMemoryError when the export "
                        "could not allocate its scratch storage (it then reports no distinct time).",
                  validate=_sorted_censored)


def _fit(c, params, k, summary, params_doc, notes=""):
    def check(counts):
        return None if counts["n"] > k + 1 else \
            "needs more than %d observations for %d parameter%s, got n = %d" % (
                k + 1, k, "s" if k > 1 else "", counts["n"])
    returns = dict(params_doc)
    returns["freq"] = "expected frequencies n w_i f(x_i) at the grid points"
    returns["criterion"] = "corrected Akaike criterion of the fit"
    return Export(c, _sample() + [Count("n"), OutArray("freq", ("m",)),
                                  Array("x", ("m",), doc="ascending grid, at least two points"),
                                  Count("m", min=2)] + [OutReal(p) for p in params] +
                  [OutReal("criterion")],
                  "none", summary=summary, returns=returns, check=check, validate=_statuses,
                  notes=(notes + " " if notes else "") +
                  "Estimates and criterion are NaN when the fit cannot be formed (see the C header).")


_TWO = [Array("times1", ("count1",), doc="times of sample 1"),
        Array("status1", ("count1",), doc="1 event, 0 censored, sample 1"), Count("count1"),
        Array("times2", ("count2",), doc="times of sample 2"),
        Array("status2", ("count2",), doc="1 event, 0 censored, sample 2"), Count("count2"),
        OutReal("probability")]

# What the alternatives of the two-sample tests say about the data.
_LONGER = {"two-sided": "the two samples' survival differs, either way",
           "less": "sample 1 fails sooner (its lifetimes tend to be shorter than sample 2's)",
           "greater": "sample 1 survives longer (its lifetimes tend to be longer than sample 2's)"}

# CoxTest's z grows with the exponential scores of the events of the larger
# sample (sample 1 when count1 >= count2), that is with how late they fail.
_COX_TAIL = tail_symmetric(
    _LONGER, orient=lambda call: 1 if call.counts["count1"] >= call.counts["count2"] else -1,
    describe="from probability = Phi(z), z growing with the lifetimes of the larger sample: "
             "'two-sided' 2 min(probability, 1 - probability); 'greater' (sample 1 survives longer) "
             "1 - probability when sample 1 is the larger (count1 >= count2), probability otherwise; "
             "'less' the other one")

# GehanTest's W is positive when sample 1's lifetimes are the longer; its
# probability is the upper tail of |W|/sqrt(V).
_GEHAN_TAIL = tail_folded(
    _LONGER, sign=lambda call: call.values["statistic"], upper=True,
    describe="from probability = 1 - Phi(|W|/sqrt(V)): 'two-sided' 2 probability; the one-sided "
             "alternative that the sign of W points to (W > 0: 'greater', sample 1 survives longer) "
             "probability, the other 1 - probability")

# On the command line both samples come from one file: time,status,sample.
_TWO_CLI = {"samples": (("times1", "status1"), ("times2", "status2"))}

_exports = [
    _product_limit("Survive", "survival",
                   "Kaplan-Meier product-limit estimate of survival at each distinct time, with "
                   "Greenwood standard errors and confidence limits.",
                   "S_j = S_{j-1}(1 - d_j/r_j) at each distinct time"),
    _product_limit("Hazard", "hazard",
                   "Cumulative hazard H_j = H_{j-1} + d_j/r_j at each distinct time, saturating at 1, "
                   "with standard errors and confidence limits.",
                   "the cumulative hazard (a running sum above 1 is replaced by 1)"),
    _fit("ExpFitting", ["estimate"], 1, "Exponential lifetime fit.",
         {"estimate": "rate, sum(status)/sum(t)"}),
    _fit("RayleighFitting", ["estimate"], 1, "Rayleigh lifetime fit.",
         {"estimate": "scale sqrt(sum t^2 / 2 / sum(status))"}),
    _fit("WeibullFitting", ["rate", "shape"], 2, "Weibull lifetime fit, survival exp(-rate t^shape).",
         {"rate": "rate d / sum t^shape", "shape": "shape, by bisection of the profile score on "
                                                   "[1e-6, 30]"}, notes="Needs t > 0."),
    _fit("GompertzFitting", ["growth", "baseline"], 2, "Gompertz lifetime fit, hazard b e^(growth t).",
         {"growth": "growth, by bisection of the profile score", "baseline": "baseline hazard b"}),
    Export("ChiSquareTest", [Array("observed", ("m",), doc="observed frequencies"),
                             Array("expected", ("m",), doc="expected frequencies"), Count("m")],
           "double", "statistic",
           summary="Pearson's statistic sum (o/e - 1)(o - e) over the classes with e != 0.",
           returns={"statistic": "the statistic (no probability is returned)"}),
    _fit("GammaFitting", ["scale", "shape"], 2,
         "Gamma lifetime fit by grid search of the censored log-likelihood.",
         {"scale": "scale", "shape": "shape"},
         notes="Both NaN when no first-pass point exceeds -1e6 or the largest time is <= 1."),
    _fit("LognormalFitting", ["mu", "sigma"], 2,
         "Lognormal lifetime fit: grid search, then Newton-Raphson.",
         {"mu": "mean of ln t", "sigma": "standard deviation of ln t"}, notes="Needs t > 0."),
    _fit("LoglogisticFitting", ["mu", "sigma"], 2,
         "Log-logistic lifetime fit: grid search, then Newton-Raphson.",
         {"mu": "location of ln t", "sigma": "scale of ln t"}, notes="Needs t > 0."),
    Export("CoxTest", list(_TWO), "double", "statistic", validate=_statuses, cli=_TWO_CLI,
           derived=[_COX_TAIL],
           summary="Exponential-score (Savage) test of two censored samples.",
           returns={"statistic": "U, the sum of the scores of the events of the larger sample "
                                 "(sample 1 when count1 >= count2)",
                    "probability": "lower tail: Phi(z), z = (U - r_A)/sqrt(V)"}),
    Export("GehanTest", list(_TWO), "double", "statistic", validate=_statuses, cli=_TWO_CLI,
           derived=[_GEHAN_TAIL],
           summary="Gehan's generalized Wilcoxon test of two censored samples.",
           returns={"statistic": "W, the sum of the pair scores of sample 1 against sample 2",
                    "probability": "one-sided upper tail: 1 - Phi(|W|/sqrt(V)), V Mantel's "
                                   "permutation variance"}),
    Export("CoxHazard",
           [Array("times", ("n",), doc="observed or censored times"),
            Array("status", ("n",), doc="1 event, 0 censored, one per time"),
            Array("covariates", ("n", "p"), doc="n subjects (rows) x p covariates (columns)"),
            OutArray("beta", ("p",)), OutArray("information", ("p",)), Count("n"), Count("p"),
            OutInt("iterations")],
           "status", summary="Cox proportional-hazards regression with Breslow ties by "
                             "Newton-Raphson from beta = 0.",
           returns={"beta": "the coefficients (one step beyond the point where convergence was "
                            "judged)",
                    "information": "diagonal of the observed information of the last pass",
                    "iterations": "number of Newton steps applied"},
           statuses=(-1, -2, -3), partial=(-2, -3), validate=_statuses,
           notes="SingularMatrixError (last pivot below 1e-6) and ConvergenceError (1000 passes) carry "
                 "the last beta, information and iterations on .partial."),
]

define(globals(), "lifefit", _exports)


def plot_survival(times, status, level=0.95, ax=None, title=None):
    """Product-limit survival curve of a censored sample with its confidence
    limits (from survive). Imports matplotlib only when called; returns the
    Axes."""
    from . import plots
    r = survive(times, status, level=level)  # noqa: F821
    return plots.survival_curve(r.event_times, r.survival, r.lower, r.upper, ax=ax, title=title)
