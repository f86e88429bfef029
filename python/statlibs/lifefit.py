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
from typing import Any, Optional, Sequence, Union

import numpy as np

from ._core import (Array, Count, Export, NoMemoryError, OutArray, OutInt, OutReal, Real, define,
                    tail_folded, tail_symmetric)
from ._inference import ProportionalHazards, labelled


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


def _product_limit(c, estimate, summary, estimate_doc, examples=""):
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
                  notes="The sample may come in any order: it is sorted by time (events before "
                        "censored observations at a tie) before the call, as the export needs. "
                        "NoMemoryError when the export could not allocate its scratch storage (it "
                        "then reports no distinct time).",
                  validate=_sorted_censored, examples=examples)


def _fit(c, params, k, summary, params_doc, notes="", examples=""):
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
                  "Estimates and criterion are NaN when the fit cannot be formed (see the C header).",
                  examples=examples)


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
                   "the cumulative hazard (a running sum above 1 is replaced by 1)",
                   """
                   Nelson-Aalen sums 1/4, 1/4 + 1/3, then 1/4 + 1/3 + 1/1 replaced by 1:

                   >>> r = hazard([3, 2, 1, 2], [1, 0, 1, 1])
                   >>> [round(float(h), 4) for h in r.hazard]
                   [0.25, 0.5833, 1.0]
                   """),
    _fit("ExpFitting", ["estimate"], 1, "Exponential lifetime fit.",
         {"estimate": "rate, sum(status)/sum(t)"},
         examples="""
         The rate is 6/41 for six events over 41 time units:

         >>> r = exp_fitting([2, 3, 5, 7, 11, 13], [1] * 6, [1, 5, 10, 15])
         >>> r.estimate == 6 / 41
         True
         """),
    _fit("RayleighFitting", ["estimate"], 1, "Rayleigh lifetime fit.",
         {"estimate": "scale sqrt(sum t^2 / 2 / sum(status))"},
         examples="""
         >>> r = rayleigh_fitting([2, 3, 5, 7, 11, 13], [1] * 6, [1, 5, 10, 15])
         >>> round(r.estimate, 6) == round((377 / 12) ** 0.5, 6)
         True
         """),
    _fit("WeibullFitting", ["rate", "shape"], 2, "Weibull lifetime fit, survival exp(-rate t^shape).",
         {"rate": "rate d / sum t^shape", "shape": "shape, by bisection of the profile score on "
                                                   "[1e-6, 30]"}, notes="Needs t > 0.",
         examples="""
         The maximum-likelihood shape of R's MASS::fitdistr(c(2, 3, 5, 7, 11, 13),
         "weibull") is 1.784119:

         >>> r = weibull_fitting([2, 3, 5, 7, 11, 13], [1] * 6, [1, 5, 10, 15])
         >>> round(r.shape, 4)
         1.7841
         """),
    _fit("GompertzFitting", ["growth", "baseline"], 2, "Gompertz lifetime fit, hazard b e^(growth t).",
         {"growth": "growth, by bisection of the profile score", "baseline": "baseline hazard b"},
         examples="""
         >>> r = gompertz_fitting([2, 3, 5, 7, 11, 13], [1] * 6, [1, 5, 10, 15])
         >>> r.growth > 0, r.baseline > 0  # a hazard that rises with time
         (True, True)
         """),
    Export("ChiSquareTest", [Array("observed", ("m",), doc="observed frequencies"),
                             Array("expected", ("m",), doc="expected frequencies"), Count("m")],
           "double", "statistic",
           summary="Pearson's statistic sum (o/e - 1)(o - e) over the classes with e != 0.",
           returns={"statistic": "the statistic (no probability is returned)"},
           examples="""
           >>> chi_square([10, 20, 30], [15, 20, 25])  # 25/15 + 0 + 25/25
           2.666666666666667
           """),
    _fit("GammaFitting", ["scale", "shape"], 2,
         "Gamma lifetime fit by grid search of the censored log-likelihood.",
         {"scale": "scale", "shape": "shape"},
         notes="Both NaN when no first-pass point has a log-likelihood above -inf (every value NaN "
               "or -inf) or the largest time is <= 1.",
         examples="""
         The grid's shape is near the maximum-likelihood 2.6118 of R's
         MASS::fitdistr(c(2, 3, 5, 7, 11, 13), "gamma"):

         >>> r = gamma_fitting([2, 3, 5, 7, 11, 13], [1] * 6, [1, 5, 10, 15])
         >>> round(r.shape, 2)
         2.61
         """),
    _fit("LognormalFitting", ["mu", "sigma"], 2,
         "Lognormal lifetime fit: grid search, then Newton-Raphson.",
         {"mu": "mean of ln t", "sigma": "standard deviation of ln t"}, notes="Needs t > 0.",
         examples="""
         Without censoring, the mean and the (divisor n) standard deviation of ln t:

         >>> import math
         >>> t = [2, 3, 5, 7, 11, 13]
         >>> r = lognormal_fitting(t, [1] * 6, [1, 5, 10, 15])
         >>> abs(r.mu - sum(map(math.log, t)) / 6) < 1e-9
         True
         """),
    _fit("LoglogisticFitting", ["mu", "sigma"], 2,
         "Log-logistic lifetime fit: grid search, then Newton-Raphson.",
         {"mu": "location of ln t", "sigma": "scale of ln t"}, notes="Needs t > 0.",
         examples="""
         R's survreg(Surv(c(2, 3, 5, 7, 11, 13)) ~ 1, dist = "loglogistic") gives
         the intercept 1.741805 and the scale 0.409372:

         >>> r = loglogistic_fitting([2, 3, 5, 7, 11, 13], [1] * 6, [1, 5, 10, 15])
         >>> round(r.mu, 5), round(r.sigma, 5)
         (1.7418, 0.40937)
         """),
    Export("CoxTest", list(_TWO), "double", "statistic", validate=_statuses, cli=_TWO_CLI,
           derived=[_COX_TAIL],
           summary="Exponential-score (Savage) test of two censored samples.",
           returns={"statistic": "U, the sum of the scores of the events of the larger sample "
                                 "(sample 1 when count1 >= count2)",
                    "probability": "lower tail: Phi(z), z = (U - r_A)/sqrt(V)"},
           examples="""
           >>> r = cox([6, 6, 7, 10, 13], [1, 0, 1, 1, 0], [1, 2, 3, 4, 8], [1, 1, 0, 1, 1])
           >>> r.pvalue == min(1.0, 2 * min(r.probability, 1 - r.probability))
           True
           """),
    Export("GehanTest", list(_TWO), "double", "statistic", validate=_statuses, cli=_TWO_CLI,
           derived=[_GEHAN_TAIL],
           summary="Gehan's generalized Wilcoxon test of two censored samples.",
           returns={"statistic": "W, the sum of the pair scores of sample 1 against sample 2",
                    "probability": "one-sided upper tail: 1 - Phi(|W|/sqrt(V)), V Mantel's "
                                   "permutation variance"},
           examples="""
           Sample 1 outlives sample 2 in 15 more pairs than the other way round:

           >>> r = gehan([6, 6, 7, 10, 13], [1, 0, 1, 1, 0], [1, 2, 3, 4, 8], [1, 1, 0, 1, 1])
           >>> r.statistic, r.pvalue == 2 * r.probability
           (15.0, True)
           """),
    Export("CoxHazard",
           [Array("times", ("n",), doc="observed or censored times"),
            Array("status", ("n",), doc="1 event, 0 censored, one per time"),
            Array("covariates", ("n", "p"), doc="n subjects (rows) x p covariates (columns); a pandas DataFrame names the coefficients after its columns"),
            OutArray("beta", ("p",)), OutArray("information", ("p",)), Count("n"), Count("p"),
            OutInt("iterations")],
           "status", summary="Cox proportional-hazards regression with Breslow ties by "
                             "Newton-Raphson from beta = 0.",
           returns={"beta": "the coefficients (one step beyond the point where convergence was "
                            "judged)",
                    "information": "diagonal of the observed information of the last pass",
                    "iterations": "number of Newton steps applied"},
           statuses=(-1, -2, -3), partial=(-2, -3), validate=_statuses,
           derived=[ProportionalHazards()],
           notes="SingularMatrixError (last pivot below 1e-6) and ConvergenceError (1000 passes) carry "
                 "the last beta, information and iterations on .partial (without the inference)."
                 "\n\nThe export's convergence test on the score is ABSOLUTE: it stops once the "
                 "score g satisfies sum g_k^2 <= 1e-6, and the score scales with the units of the "
                 "covariates, so the accuracy of beta depends on them: covariates on a small scale "
                 "(measured in large units) give a small score that passes the test early, with "
                 "fewer correct digits in beta (covariates multiplied by 0.001 can leave beta about "
                 "1e-8 off where the original ones give 1e-15); covariates on a large scale iterate "
                 "longer than needed, and far enough the rounding of the score can keep the test "
                 "from passing (ConvergenceError). The remedy is to standardise the covariates "
                 "(subtract the mean, divide by the standard deviation sd_k) before the fit; "
                 "beta_k / sd_k and se_k / sd_k are then the coefficients and standard errors "
                 "per unit of the original covariate."
                 "\n\nThe information the export returns is only the diagonal of the observed "
                 "information of its last pass; the covariance, standard errors and everything "
                 "after them are computed here from the full observed information at the "
                 "returned beta, and agree with R's coxph(..., ties = \"breslow\") to rounding.",
           examples="""
           >>> r = cox_hazard(list(range(1, 13)), [1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1],
           ...                [[0], [1], [0], [1], [1], [0], [1], [0], [0], [1], [1], [0]])
           >>> round(float(r.beta[0]), 5), round(float(r.std_errors[0]), 5)
           (-0.04929, 0.71559)
           """),
]

define(globals(), "lifefit", _exports)


def plot_survival(times: "ArrayLike", status: "ArrayLike", level: float = 0.95, ax: Any = None,
                  title: Optional[str] = None, *, label: Optional[str] = None, color: Any = None,
                  conf_type: str = "plain", band: bool = True, mark_censored: bool = True,
                  at_risk: Union[bool, Sequence[float]] = False) -> Any:
    """Product-limit survival curve of a censored sample (from survive): the
    limits at `level` (formed as `conf_type` says) as a shaded band (dashed
    steps with band=False), censored times marked '+', `label` and `color`
    for the legend, so that several samples drawn on one axes (pass the same
    `ax`) stay apart. `at_risk` adds a number-at-risk table under the axes
    (True: at the x ticks; or a sequence of times), one line per sample drawn
    with it. Imports matplotlib only when called; returns the Axes.

    Examples
    --------
    >>> ax = plot_survival([6, 6, 7, 9, 10, 13], [1, 0, 1, 0, 1, 1], label="6-MP")
    >>> ax = plot_survival([1, 2, 2, 3, 5, 8], [1, 1, 1, 0, 1, 1], ax=ax, label="placebo",
    ...                    at_risk=True)
    >>> [line.get_label() for line in ax.lines][:2]
    ['6-MP', '6-MP censored']
    """
    from . import plots
    r = survive(times, status, level=level, conf_type=conf_type)  # noqa: F821
    t = np.asarray(times, dtype=np.float64)
    d = np.asarray(status, dtype=np.float64)
    censored_times = censored_survival = None
    if mark_censored:
        censored_times = np.unique(t[d == 0])
        censored_survival = np.asarray(r.survival)[np.searchsorted(r.event_times, censored_times)]
    first = len(ax.lines) if ax is not None else 0
    ax = plots.survival_curve(r.event_times, r.survival, r.lower, r.upper, ax=ax, title=title,
                              label=label, color=color, band=band, censored_times=censored_times,
                              censored_survival=censored_survival)
    if at_risk is not False and at_risk is not None:
        color_used = ax.lines[first].get_color()  # the curve's own line
        rows = getattr(ax, "_statlibs_at_risk_rows", []) + [(label, color_used, t)]
        ax._statlibs_at_risk_rows = rows
        plots.at_risk_table(ax, rows, None if at_risk is True else at_risk)
    return ax


# ------------------------------------------------------- samples in any order
#
# The functions below wrap the exports above: the product-limit exports see
# the sample sorted by time and the two-sample tests each sample in one
# canonical order; survive also offers log and log-log limits. The values the
# exports compute pass through unchanged.

import functools as _functools  # noqa: E402
import inspect as _inspect  # noqa: E402
from typing import Literal  # noqa: E402

from numpy.typing import ArrayLike  # noqa: E402

from ._core import Alternative, NanPolicy  # noqa: E402,F401 (named by the annotations)

from . import _dist  # noqa: E402

ConfType = Literal["plain", "log", "log-log"]


def canonical_order(times: ArrayLike, status: ArrayLike) -> Optional[np.ndarray]:
    """The permutation that sorts a censored sample by time, events before
    censored observations at a tie (equal pairs keep their order); None when
    the arrays are not two 1-D arrays of one length (left to the export's
    checks).

    Examples
    --------
    >>> canonical_order([5, 2, 5, 1], [0, 1, 1, 1]).tolist()
    [3, 1, 2, 0]
    """
    t = np.asarray(times, dtype=np.float64)
    s = np.asarray(status, dtype=np.float64)
    if t.ndim != 1 or s.shape != t.shape:
        return None
    return np.lexsort((-s, t))


def _reordered(raw, pairs, what):
    """`raw` with each (times, status) pair of arguments in canonical order."""
    sig = _inspect.signature(raw)

    @_functools.wraps(raw)
    def call(*args, **kwargs):
        try:
            bound = sig.bind(*args, **kwargs)
        except TypeError as e:
            raise TypeError("%s: %s" % (raw.__name__, e)) from None
        for times_name, status_name in pairs:
            t, s = bound.arguments.get(times_name), bound.arguments.get(status_name)
            order = canonical_order(t, s) if t is not None and s is not None else None
            if order is not None:
                bound.arguments[times_name] = np.asarray(t, dtype=np.float64)[order]
                bound.arguments[status_name] = np.asarray(s, dtype=np.float64)[order]
        return raw(*bound.args, **bound.kwargs)

    if what:
        call.__doc__ = (raw.__doc__ or "").replace("\nParameters\n", "\n%s\n\nParameters\n" % what, 1)
    return call


_CANONICAL_NOTE = ("Each sample may come in any order: it is passed to the export sorted by time, "
                   "events before censored observations at a tie, so that the result never depends "
                   "on the order of the rows.")

_survive = survive  # noqa: F821
# (The product-limit exports' notes say that their sample is sorted.)
hazard = _reordered(hazard, [("times", "status")], "")  # noqa: F821
cox = _reordered(cox, [("times1", "status1"), ("times2", "status2")], _CANONICAL_NOTE)  # noqa: F821
gehan = _reordered(gehan, [("times1", "status1"), ("times2", "status2")],  # noqa: F821
                   _CANONICAL_NOTE)
_survive_sorted = _reordered(_survive, [("times", "status")], "")


def survive(times: ArrayLike, status: ArrayLike, level: float = 0.95, *,
            conf_type: ConfType = "plain", **options) -> "SurviveResult":  # noqa: F821
    kind = conf_type
    if kind not in ("plain", "log", "log-log"):
        raise ValueError("survive: conf_type must be 'plain', 'log' or 'log-log', not %r" % (kind,))
    r = _survive_sorted(times, status, level, **options)
    if kind == "plain":
        return r
    s = np.asarray(r.survival, dtype=np.float64)
    z = _dist.norm_ppf((1.0 + float(level)) / 2.0)
    with np.errstate(divide="ignore", invalid="ignore"):
        sigma = np.where(r.std_error == 0.0, 0.0, r.std_error / s)  # se of ln S (Greenwood)
        if kind == "log":
            defined = s > 0
            lower = np.where(defined, np.exp(np.log(s) - z * sigma), np.nan)
            upper = np.where(defined, np.minimum(np.exp(np.log(s) + z * sigma), 1.0), np.nan)
        else:
            defined = (s > 0) & (s < 1)
            loglog = np.log(-np.log(np.where(defined, s, 0.5)))
            spread = z * sigma / np.log(np.where(defined, s, 0.5))
            lower = np.where(defined, np.exp(-np.exp(loglog - spread)), np.nan)
            upper = np.where(defined, np.exp(-np.exp(loglog + spread)), np.nan)
    return r._replace(lower=lower, upper=upper)


def _with_conf_type(raw):
    """raw's signature with the keyword-only conf_type after its parameters."""
    params = [q for q in _inspect.signature(raw).parameters.values()]
    at = next((i for i, q in enumerate(params) if q.kind in (q.KEYWORD_ONLY, q.VAR_KEYWORD)),
              len(params))
    conf = _inspect.Parameter("conf_type", _inspect.Parameter.KEYWORD_ONLY, default="plain",
                              annotation=ConfType)
    return _inspect.signature(raw).replace(parameters=params[:at] + [conf] + params[at:])


survive.__signature__ = _with_conf_type(_survive)
survive.__annotations__ = dict(_survive.__annotations__, conf_type=ConfType)
survive.export, survive.bound = _survive.export, _survive.bound
survive.__doc__ = (_survive_sorted.__doc__ or "").replace("\nReturns\n", """
conf_type : {'plain', 'log', 'log-log'}, default 'plain'
    how the confidence limits are formed (see below)

Returns
""", 1) + """

Confidence limits (conf_type)
-----------------------------
'plain' (default)
    the export's own limits, S -/+ z se clipped to [0, 1]
'log'
    exp(ln S -/+ z se/S), the upper limit capped at 1; NaN where S = 0
'log-log'
    exp(-exp(ln(-ln S) -/+ z se/(S ln S))); NaN where S is 0 or 1
with z the normal (level + 1)/2 quantile and se/S Greenwood's standard error
of ln S: R's survfit(..., conf.type = "plain" | "log" | "log-log") forms them
so (its "plain" also caps the upper limit at 1).

Examples
--------
>>> r = survive([6, 6, 6, 7, 10, 13, 16, 22, 23, 6, 9], [1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0],
...             conf_type="log")
>>> [round(float(v), 4) for v in r.survival[:3]]
[0.7273, 0.6234, 0.6234]
>>> round(float(r.lower[0]), 5), round(float(r.upper[1]), 5)
(0.50645, 0.99901)
"""
survive.__name__ = survive.__qualname__ = "survive"


# ------------------------------------------------- proportional-hazards fit

cox_hazard = labelled(cox_hazard, "covariates",  # noqa: F821
                      ("beta", "information", "std_errors", "hazard_ratios", "lower", "upper",
                       "zvalues", "pvalues"), matrices=("covariance",))
