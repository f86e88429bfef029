"""Regression and discriminant analysis: least squares with the null moments
of the Durbin-Watson statistic, Poisson, logistic and probit regression by
Newton-Raphson, and discriminant analysis (fit, then classify).

Design and data matrices are 2-D arrays, one row per observation and one
column per variable (no intercept is added: include a column of ones for
one); a pandas DataFrame names the coefficients after its columns. The
regressions come with their inference (standard errors, test statistics,
p-values, fit measures), computed here from the exports' outputs.
Discriminant analysis takes one label per row (any hashable labels); the
model a fit returns goes to its classifier (fda -> fda_class, lda ->
lda_class, cda -> cda_class), which takes one or many observations and
returns labels. EXPORT_FRAME holds the discriminant exports in their own
calling frame (groups as sizes and 1-based row indices, one observation per
classification).

Matrix inversion requires the last pivot to reach 1e-6 in magnitude, an
absolute threshold: centre or scale badly scaled designs.
"""
import numpy as np

from ._core import (Array, Count, Derived, Export, InOutInt, IntArray, OutArray, OutInt, OutReal,
                    define)
from ._inference import LeastSquares, Wald, labelled, logistic_measures, poisson_measures, \
    probit_measures

P1 = Derived("p + 1", lambda c: c["p"] + 1)



def _groups(arrays, least=lambda p: 2, what="at least two observations"):
    sizes, indices = arrays["sizes"], arrays["indices"]
    p = arrays["data"].shape[1]
    if sizes.size and sizes.min() < least(p):
        return "every group needs %s, got a size of %d" % (what, sizes.min())
    total = int(sizes.astype(np.int64).sum())
    if indices.size != total:
        return "indices has %d entries, but the sizes add up to %d" % (indices.size, total)
    rows = arrays["data"].shape[0]
    if indices.size and (indices.min() < 1 or indices.max() > rows):
        return "indices must be 1-based rows of data, within 1 ... %d" % rows
    return None


def _glm(c, model, derivation, information, examples):
    return Export(c, [Array("y", ("n",), doc="responses"),
                      Array("x", ("n", "p"), doc="design, n observations x p regressors; a pandas DataFrame names the coefficients after its columns"),
                      OutArray("coefficients", ("p",)), Count("p"), Count("n"),
                      InOutInt("iterations", "max_iterations", "iterations", default=100,
                               doc="iteration limit"),
                      OutArray("variances", ("p",))],
                  "status", summary="%s regression by maximum likelihood (Newton-Raphson on the "
                                    "observed Hessian from beta = 0)." % model,
                  returns={"coefficients": "beta",
                           "iterations": "the iteration at which convergence was found",
                           "variances": "diagonal of the inverse observed information at beta"},
                  statuses=(-1, -2, -3), partial=(-2, -3), derived=[derivation],
                  notes="Converges when |step| / |beta| <= 1e-6 from the second iteration on and "
                        "does not apply that last step, so beta (and every value derived from it) "
                        "agrees with a fit iterated to full precision to about 1e-6 relative. "
                        "SingularMatrixError (the Hessian fails the inversion, e.g. under complete "
                        "separation, or a non-finite score or step) and ConvergenceError carry the "
                        "last iterate on .partial (variances: the last step; iterations: the limit)."
                        "\n\nInformation matrix: " + information,
                  examples=examples)


_BINARY_DEVIANCE = ("Bernoulli deviance 2 sum [y ln(y/mu) + (1 - y) ln((1 - y)/(1 - mu))] (0 ln 0 = 0), "
                    "statsmodels' GLM Binomial deviance")
_BINARY_LLF = ("sum [y ln mu + (1 - y) ln(1 - mu)], statsmodels' GLM Binomial llf for 0/1 responses "
               "(for proportions its llf adds binomial coefficients)")


def _fit_args():
    return [Array("data", ("rows", "p"), doc="observations (rows) x variables (columns)"),
            Count("rows"), Count("p"),
            IntArray("sizes", ("g",), doc="number of observations of each group"), Count("g"),
            IntArray("indices", ("N",), doc="1-based data rows, group by group")]


_CLASS_NOTE = "The group is 1 ... g, the lowest-numbered among equals; posteriors assume equal priors."

_exports = [
    Export("LinearRegression",
           [Array("y", ("n",), doc="responses"),
            Array("x", ("n", "p"), doc="design, n observations x p regressors; a pandas DataFrame names the coefficients after its columns"),
            OutArray("coefficients", ("p",)), Count("p"), Count("n"),
            OutArray("inverse", ("p", "p")), OutArray("leverages", ("n",)),
            OutArray("rootDiagonal", ("p",))],
           "status", summary="Least-squares fit of y on the columns of x (no intercept added).",
           returns={"coefficients": "b = (X'X)^-1 X'y", "inverse": "(X'X)^-1",
                    "leverages": "diagonal h_tt of the hat matrix",
                    "root_diagonal": "sqrt((X'X)^-1_jj), standard errors per unit residual sd"},
           statuses=(-1, -2), partial=(-2,), derived=[LeastSquares()],
           notes="SingularMatrixError when X'X fails the inversion; .partial.inverse may hold partial "
                 "results, the other outputs are NaN. The inference fields follow statsmodels' OLS "
                 "(params, bse, tvalues, pvalues, rsquared, rsquared_adj, fvalue, f_pvalue, "
                 "df_model, df_resid) and agree with it to rounding.",
           examples="""
           >>> r = linear_regression([1, 3, 2, 5, 4], [[1, t] for t in range(1, 6)])
           >>> [round(float(b), 6) for b in r.coefficients]
           [0.6, 0.8]
           >>> round(r.rsquared, 6), round(r.residual_sd, 6), round(float(r.pvalues[1]), 6)
           (0.64, 1.095445, 0.104088)
           """),
    Export("DurbinWatsonBetaPars",
           [Array("x", ("T", "k"), doc="design of the regression, T observations x k regressors"),
            Count("k"), Count("T"), OutReal("mean"), OutReal("variance")],
           "status", summary="Null mean and variance of the Durbin-Watson statistic for the residuals "
                             "of a regression on x.",
           returns={"mean": "P / (T - k - 1), P = tr(MA); note the divisor T - k - 1 (the exact null "
                            "mean is P / (T - k))",
                    "variance": "2 (Q - P^2/nu) / (nu (nu + 2)), nu = T - k - 1"},
           statuses=(-1, -2),
           check=lambda c: None if c["T"] > c["k"] + 1 else
           "needs T > k + 1 observations, got T = %d, k = %d" % (c["T"], c["k"]),
           examples="""
           For the mean alone (x a column of ones) and T = 5, P = tr(MA) = tr(A) = 8, so
           the mean is 8 / (5 - 1 - 1):

           >>> r = durbin_watson_beta_pars([[1.0]] * 5)
           >>> round(r.mean, 12) == round(8 / 3, 12)
           True
           """),
    _glm("PoissonRegression", "Poisson (log link)",
         Wald(poisson_measures, "2 sum [y ln(y/mu) - (y - mu)], statsmodels' GLM Poisson deviance",
              "sum [y ln mu - mu - ln y!], statsmodels' GLM Poisson llf"),
         "the log link is canonical, so the observed information X'WX (W = diag(mu)) is also the "
         "expected (Fisher) one: the standard errors are those of statsmodels' GLM(Poisson).",
         """
         >>> r = poisson_regression([2, 3, 6, 7, 8, 9, 10, 12, 15], [[1, t] for t in range(9)])
         >>> [round(float(b), 5) for b in r.coefficients]
         [1.17668, 0.19484]
         >>> float(r.pvalues[1]) < 1e-4, round(r.deviance, 5)
         (True, 1.51027)
         """),
    _glm("LogisticRegression", "Logistic",
         Wald(logistic_measures, _BINARY_DEVIANCE, _BINARY_LLF),
         "the logit link is canonical, so the observed information X'WX (W = diag(mu (1 - mu))) "
         "is also the expected (Fisher) one: the standard errors are those of statsmodels' "
         "GLM(Binomial).",
         """
         >>> r = logistic_regression([0, 0, 1, 0, 1, 1], [[1, t] for t in range(6)])
         >>> [round(float(b), 4) for b in r.coefficients]
         [-3.0351, 1.214]
         """),
    _glm("ProbitRegression", "Probit",
         Wald(probit_measures, _BINARY_DEVIANCE, _BINARY_LLF),
         "the OBSERVED information, the negative Hessian of the log-likelihood at beta. The probit "
         "link is not canonical, so it differs from the expected (Fisher) information that "
         "statsmodels' GLM uses by default (IRLS): the standard errors are those of statsmodels' "
         "GLM(...).fit(method='newton') and of its discrete Probit, not of GLM(...).fit().",
         """
         >>> r = probit_regression([0, 0, 1, 0, 1, 1], [[1, t] for t in range(6)])
         >>> [round(float(b), 3) for b in r.coefficients]
         [-1.899, 0.76]
         """),
    Export("FDA", _fit_args() + [OutArray("functions", (P1, "g"))], "status",
           summary="Fisher's linear discriminant rule: linear classification functions from the "
                   "pooled within-group covariance (divisor N - g); no priors.",
           returns={"functions": "(p + 1) x g: column l = (constant, coefficients) of group l"},
           statuses=(-1, -2), validate=_groups, py="fda",
           notes="SingularMatrixError when the pooled covariance fails the inversion."),
    Export("LDA", _fit_args() + [OutArray("covariances", ("g", "p", "p"), order="C"), OutArray("means", ("p", "g")),
                                 OutArray("rootDeterminants", ("g",))],
           "status", summary="A normal law with its own covariance matrix for each group (the "
                             "quadratic discriminant rule): sample covariances (divisor n_k - 1), "
                             "means and square roots of the covariance determinants.",
           returns={"covariances": "g x p x p, one covariance matrix per group",
                    "means": "p x g, column k the means of group k",
                    "root_determinants": "square root of each covariance determinant"},
           statuses=(-1, -2), partial=(-2,), py="lda",
           validate=lambda a: _groups(a, lambda p: p + 1, "more observations than variables"),
           notes="SingularMatrixError when the determinant of a group is not above 1e-6: on .partial "
                 "the groups before it are complete, that group has its means and covariance and its "
                 "raw determinant; later groups are NaN."),
    Export("CDA", _fit_args() + [OutArray("functions", (P1, "p")), OutArray("centroids", ("p", "g"))],
           "status", summary="Canonical discriminant functions: the generalized eigenproblem "
                             "B v = l W v of the between- and within-group scatter.",
           returns={"functions": "(p + 1) x p: column l = (constant, coefficients) of function l, "
                                 "in decreasing order of eigenvalue",
                    "centroids": "p x g, the group means in canonical space"},
           statuses=(-1, -2, -3), validate=_groups, py="cda",
           notes="SingularMatrixError when W is not positive definite; ConvergenceError at the "
                 "eigen-solver's rotation cap; nothing is written on failure."),
    Export("FDAClass",
           [Array("x", ("p",), doc="one observation"),
            Array("functions", (P1, "g"), doc="the functions of fda"), Count("p"), Count("g"),
            OutInt("group"), OutReal("posterior")],
           "status", summary="Classification by the largest score of Fisher's functions.",
           returns={"group": "the chosen group", "posterior": "its weight 1 / sum_l exp(s_l - s_max)"},
           statuses=(-1, -2), notes=_CLASS_NOTE, py="fda_class"),
    Export("CDAClass",
           [Array("x", ("p",), doc="one observation"),
            Array("centroids", ("p", "g"), doc="the centroids of cda"),
            Array("functions", (P1, "p"), doc="the functions of cda"), Count("p"), Count("g"),
            OutInt("group")],
           "status", summary="Classification by the nearest centroid in canonical space.",
           returns={"group": "the chosen group"}, statuses=(-1, -2), notes=_CLASS_NOTE,
           py="cda_class", cli=("x",)),
    Export("LDAClass",
           [Array("x", ("p",), doc="one observation"),
            Array("covariances", ("g", "p", "p"), order="C", doc="the covariances of lda"),
            Array("means", ("p", "g"), doc="the means of lda"),
            Array("rootDeterminants", ("g",), doc="the root determinants of lda"),
            Count("p"), Count("g"), OutInt("group"), OutReal("posterior")],
           "status", summary="Classification by the largest normal log-density of the group models.",
           returns={"group": "the chosen group",
                    "posterior": "1 / sum_i exp(l_i - l_max), in (0, 1]; NaN when a quadratic form "
                                 "is NaN or infinite or a root determinant is not positive"},
           statuses=(-1, -2), notes=_CLASS_NOTE + " SingularMatrixError when a covariance block fails "
                                                  "the inversion.", py="lda_class", cli=("x",)),
]

define(globals(), "fitmodels", _exports)

# ----------------------------------------------- labels and many observations
#
# The regressions' inference comes from the derivations of their exports (see
# _inference); below, the coefficients are named after a pandas design's
# columns, and discriminant analysis takes one label per row and classifies
# many observations at once. Every value an export computes passes through
# unchanged.

import math as _math  # noqa: E402
from collections import namedtuple as _namedtuple  # noqa: E402
from typing import Any, Hashable, Sequence  # noqa: E402

from numpy.typing import ArrayLike  # noqa: E402

from ._core import NAN_POLICIES, NanPolicy  # noqa: E402

# The exports in their own calling frame (groups as sizes and 1-based row
# indices, one observation per classification), as the command line calls
# them; the module's functions of these names take labels.
EXPORT_FRAME = {name: globals()[name] for name in ("fda", "lda", "cda", "fda_class", "lda_class",
                                                   "cda_class")}
_coefficient_fields = ("coefficients", "root_diagonal", "std_errors", "tvalues", "pvalues")
linear_regression = labelled(linear_regression, "x", _coefficient_fields,  # noqa: F821
                             matrices=("inverse",))
poisson_regression, logistic_regression, probit_regression = (
    labelled(f, "x", ("coefficients", "variances", "std_errors", "zvalues", "pvalues"))
    for f in (poisson_regression, logistic_regression, probit_regression))  # noqa: F821


# ------------------------------------------------------- discriminant analysis

_PROPAGATE = object()  # a NaN is present and the policy is 'propagate'


def _rows_to_keep(name, nan_policy, data):
    """None when no row of data holds a NaN; otherwise raises for 'raise',
    returns _PROPAGATE for 'propagate' and the mask of the rows without NaN
    for 'omit'."""
    if nan_policy not in NAN_POLICIES:
        raise ValueError("%s: nan_policy must be one of %s, not %r"
                         % (name, ", ".join(map(repr, NAN_POLICIES)), nan_policy))
    bad = np.isnan(data).any(axis=1)
    if not bad.any():
        return None
    if nan_policy == "raise":
        raise ValueError("%s: data holds NaN (nan_policy='raise')" % name)
    if nan_policy == "propagate":
        return _PROPAGATE
    return ~bad

FdaResult = _namedtuple("FdaResult", ["functions", "classes"])
LdaResult = _namedtuple("LdaResult", ["covariances", "means", "root_determinants", "classes"])
CdaResult = _namedtuple("CdaResult", ["functions", "centroids", "classes"])
FdaClassResult = _namedtuple("FdaClassResult", ["labels", "posteriors"])
LdaClassResult = _namedtuple("LdaClassResult", ["labels", "posteriors"])
for _t in (FdaResult, LdaResult, CdaResult, FdaClassResult, LdaClassResult):
    _t.__module__ = __name__


def _label_array(classes):
    """The class labels as a 1-D numpy array that keeps their type (numbers
    or strings in their dtype, anything else as objects)."""
    try:
        a = np.array(classes)
        if a.ndim == 1 and a.shape[0] == len(classes) and a.dtype != object:
            return a
    except (TypeError, ValueError):
        pass
    a = np.empty(len(classes), dtype=object)
    a[:] = list(classes)
    return a


def _classes_of(labels):
    """The distinct labels in group order: sorted when they can be sorted,
    else in order of first appearance."""
    seen = list(dict.fromkeys(labels))
    try:
        return sorted(seen)
    except TypeError:
        return seen


def _groups_of(name, data, labels, nan_policy, least, what):
    """The export's group description of `data` with one label per row: the
    data array, sizes, 1-based indices, and the classes in group order
    (sorted when the labels are sortable, else in order of appearance)."""
    d = np.asarray(data, dtype=np.float64)
    if d.ndim != 2:
        raise ValueError("%s: data must be a 2-D array (rows x p), not %d-D" % (name, d.ndim))
    labels = list(labels.tolist() if isinstance(labels, np.ndarray) else labels)
    if len(labels) != d.shape[0]:
        raise ValueError("%s: %d labels for %d rows of data (one label per row)"
                         % (name, len(labels), d.shape[0]))
    keep = _rows_to_keep(name, nan_policy, d)
    if keep is _PROPAGATE:
        return None
    rows = np.arange(d.shape[0])
    if isinstance(keep, np.ndarray):
        rows = rows[keep]
    classes = _classes_of(labels[i] for i in rows)
    position = {c: k for k, c in enumerate(classes)}
    members = [[] for _ in classes]
    for j, i in enumerate(rows):  # j + 1: the 1-based row of the kept data
        members[position[labels[i]]].append(j + 1)
    for c, m in zip(classes, members):
        if len(m) < least(d.shape[1]):
            raise ValueError("%s: every class needs %s, class %r has %d" % (name, what, c, len(m)))
    sizes = [len(m) for m in members]
    indices = [i for m in members for i in m]
    return d[rows], sizes, indices, tuple(classes)


def _nan_model(result_type, d, labels, shapes):
    classes = tuple(_classes_of(labels))
    g = len(classes)
    arrays = [np.full(s(d.shape[1], g), _math.nan) for s in shapes]
    return result_type(*arrays, classes)


_FIT_PARAMETERS = """
Parameters
----------
data : array_like (rows, p)
    observations (rows) x variables (columns)
labels : sequence (rows,)
    the group of each row: any hashable labels (numbers, strings, ...)
nan_policy : {'propagate', 'raise', 'omit'}, default 'propagate'
    rows with NaN: 'propagate' returns NaN arrays without calling the export,
    'raise' raises ValueError, 'omit' leaves those rows out.
"""


def fda(data: ArrayLike, labels: Sequence[Hashable], *,
        nan_policy: NanPolicy = "propagate") -> FdaResult:
    groups = _groups_of("fda", data, labels, nan_policy, lambda p: 2, "at least two observations")
    if groups is None:
        return _nan_model(FdaResult, np.asarray(data, dtype=np.float64), labels,
                          [lambda p, g: (p + 1, g)])
    d, sizes, indices, classes = groups
    return FdaResult(EXPORT_FRAME["fda"](d, sizes, indices), classes)


def lda(data: ArrayLike, labels: Sequence[Hashable], *,
        nan_policy: NanPolicy = "propagate") -> LdaResult:
    groups = _groups_of("lda", data, labels, nan_policy, lambda p: p + 1,
                        "more observations than variables")
    if groups is None:
        return _nan_model(LdaResult, np.asarray(data, dtype=np.float64), labels,
                          [lambda p, g: (g, p, p), lambda p, g: (p, g), lambda p, g: (g,)])
    d, sizes, indices, classes = groups
    r = EXPORT_FRAME["lda"](d, sizes, indices)
    return LdaResult(r.covariances, r.means, r.root_determinants, classes)


def cda(data: ArrayLike, labels: Sequence[Hashable], *,
        nan_policy: NanPolicy = "propagate") -> CdaResult:
    groups = _groups_of("cda", data, labels, nan_policy, lambda p: 2, "at least two observations")
    if groups is None:
        return _nan_model(CdaResult, np.asarray(data, dtype=np.float64), labels,
                          [lambda p, g: (p + 1, p), lambda p, g: (p, g)])
    d, sizes, indices, classes = groups
    r = EXPORT_FRAME["cda"](d, sizes, indices)
    return CdaResult(r.functions, r.centroids, classes)


fda.__doc__ = """Fisher's linear discriminant rule: linear classification functions from the pooled within-group covariance (divisor N - g); no priors.

One function per class (group).
""" + _FIT_PARAMETERS + """
Returns
-------
FdaResult(functions, classes)
functions
    (p + 1) x g: column l = (constant, coefficients) of class l, as the export
    writes them
classes
    the labels of the g columns (sorted when the labels can be sorted)

Raises
------
SingularMatrixError
    status -2: the pooled covariance fails the inversion
ValueError
    when a class has fewer than two observations, or the shapes disagree.

Examples
--------
>>> data = [[1, 2], [2, 1], [1.5, 1.8], [2.2, 2.5], [5, 6], [6, 5], [5.5, 5.2], [6.1, 6.4]]
>>> model = fda(data, ["a"] * 4 + ["b"] * 4)
>>> model.classes
('a', 'b')
>>> fda_class([[1.2, 1.4], [5.8, 5.9]], model).labels.tolist()
['a', 'b']

C export: FDA.
"""

lda.__doc__ = """A normal law with its own covariance matrix for each group (the quadratic discriminant rule): sample covariances (divisor n_k - 1), means and square roots of the covariance determinants.

The groups are the classes of the labels.
""" + _FIT_PARAMETERS + """
Returns
-------
LdaResult(covariances, means, root_determinants, classes)
covariances
    g x p x p, one covariance matrix per class
means
    p x g, column k the means of class k
root_determinants
    square root of each covariance determinant
classes
    the labels of the g classes (sorted when the labels can be sorted)

Raises
------
SingularMatrixError
    status -2: a class's covariance determinant is not above 1e-6 (an absolute
    threshold; .partial as the export leaves it)
ValueError
    when a class has no more observations than variables, or the shapes
    disagree.

Examples
--------
>>> data = [[1, 2], [2, 1], [1.5, 1.8], [2.2, 2.5], [5, 6], [6, 5], [5.5, 5.2], [6.1, 6.4]]
>>> model = lda(data, [0, 0, 0, 0, 1, 1, 1, 1])
>>> lda_class([[1.2, 1.4], [5.8, 5.9]], model).labels.tolist()
[0, 1]

C export: LDA.
"""

cda.__doc__ = """Canonical discriminant functions: the generalized eigenproblem B v = l W v of the between- and within-group scatter.

Classification (cda_class) is by the nearest class centroid in canonical
space; the groups are the classes of the labels.
""" + _FIT_PARAMETERS + """
Returns
-------
CdaResult(functions, centroids, classes)
functions
    (p + 1) x p: column l = (constant, coefficients) of function l, in
    decreasing order of eigenvalue
centroids
    p x g, the class means in canonical space
classes
    the labels of the g classes (sorted when the labels can be sorted)

Raises
------
SingularMatrixError
    status -2: W is not positive definite
ConvergenceError
    status -3: the eigen-solver's rotation cap
ValueError
    when a class has fewer than two observations, or the shapes disagree.

Examples
--------
>>> data = [[1, 2], [2, 1], [1.5, 1.8], [2.2, 2.5], [5, 6], [6, 5], [5.5, 5.2], [6.1, 6.4]]
>>> model = cda(data, ["low"] * 4 + ["high"] * 4)
>>> model.classes
('high', 'low')
>>> cda_class([[1.2, 1.4], [5.8, 5.9]], model).tolist()
['low', 'high']

C export: CDA.
"""


def _observations(name, x, p):
    a = np.asarray(x, dtype=np.float64)
    if a.ndim == 1:
        a2 = a.reshape(1, -1)
    elif a.ndim == 2:
        a2 = a
    else:
        raise ValueError("%s: x must be one observation (p,) or a 2-D array (k, p)" % name)
    if a2.shape[1] != p:
        raise ValueError("%s: observations have %d variables where the model has %d"
                         % (name, a2.shape[1], p))
    return a2, a.ndim == 1


def _classify(name, x, model, p, one, nan_policy, with_posterior):
    """Labels (and posteriors) of each observation through `one(row)` ->
    (group 1..g, posterior)."""
    if nan_policy not in NAN_POLICIES:
        raise ValueError("%s: nan_policy must be one of %s, not %r"
                         % (name, ", ".join(map(repr, NAN_POLICIES)), nan_policy))
    rows, single = _observations(name, x, p)
    missing = np.isnan(rows).any(axis=1)
    if missing.any() and nan_policy == "raise":
        raise ValueError("%s: x holds NaN (nan_policy='raise')" % name)
    if nan_policy == "omit":
        rows, missing = rows[~missing], missing[~missing]
    classes = _label_array(model.classes)
    groups = np.zeros(rows.shape[0], dtype=np.int64)  # 0: no label
    posteriors = np.full(rows.shape[0], _math.nan)
    for i, row in enumerate(rows):
        if not missing[i]:
            groups[i], posteriors[i] = one(row)
    if single:
        label = model.classes[groups[0] - 1] if groups[0] else None
        return (label, float(posteriors[0])) if with_posterior else label
    if missing.any():
        labels = np.empty(rows.shape[0], dtype=object)
        labels[:] = [model.classes[g - 1] if g else None for g in groups]
    else:
        labels = classes[groups - 1]
    return (labels, posteriors) if with_posterior else labels


_CLASS_PARAMETERS = """
Parameters
----------
x : array_like (p,) or (k, p)
    one observation, or k observations (rows)
model : {fit}Result
    the fit of {fit_name}
nan_policy : {{'propagate', 'raise', 'omit'}}, default 'propagate'
    observations with NaN: 'propagate' gives the label None (and a NaN
    posterior) without calling the export, 'raise' raises ValueError, 'omit'
    leaves them out of the result.
"""


def fda_class(x: ArrayLike, model: FdaResult, *,
              nan_policy: NanPolicy = "propagate") -> FdaClassResult:
    functions = np.asarray(model.functions, dtype=np.float64)
    p = functions.shape[0] - 1

    def one(row):
        r = EXPORT_FRAME["fda_class"](row, functions)
        return r.group, r.posterior
    return FdaClassResult(*_classify("fda_class", x, model, p, one, nan_policy, True))


def lda_class(x: ArrayLike, model: LdaResult, *,
              nan_policy: NanPolicy = "propagate") -> LdaClassResult:
    means = np.asarray(model.means, dtype=np.float64)

    def one(row):
        r = EXPORT_FRAME["lda_class"](row, model.covariances, means, model.root_determinants)
        return r.group, r.posterior
    return LdaClassResult(*_classify("lda_class", x, model, means.shape[0], one, nan_policy, True))


def cda_class(x: ArrayLike, model: CdaResult, *,
              nan_policy: NanPolicy = "propagate") -> Any:
    centroids = np.asarray(model.centroids, dtype=np.float64)

    def one(row):
        return EXPORT_FRAME["cda_class"](row, centroids, model.functions), _math.nan
    return _classify("cda_class", x, model, centroids.shape[0], one, nan_policy, False)


fda_class.__doc__ = """Classification by the largest score of Fisher's functions.

Fisher's linear rule: the class whose function of fda scores highest.
""" + _CLASS_PARAMETERS.format(fit="Fda", fit_name="fda") + """
Returns
-------
FdaClassResult(labels, posteriors)
labels
    the chosen class of each observation (a label for one observation, an
    array for several); the first class among equal scores
posteriors
    the weight 1 / sum_l exp(s_l - s_max) of the chosen class (equal priors)

Examples
--------
>>> data = [[1, 2], [2, 1], [1.5, 1.8], [2.2, 2.5], [5, 6], [6, 5], [5.5, 5.2], [6.1, 6.4]]
>>> r = fda_class([1.2, 1.4], fda(data, [1, 1, 1, 1, 2, 2, 2, 2]))
>>> r.labels, r.posteriors > 0.99
(1, True)

C export: FDAClass, once per observation.
"""

lda_class.__doc__ = """Classification by the largest normal log-density of the group models.

The quadratic rule: the class whose normal law (lda) gives the observation
the largest density.
""" + _CLASS_PARAMETERS.format(fit="Lda", fit_name="lda") + """
Returns
-------
LdaClassResult(labels, posteriors)
labels
    the chosen class of each observation (a label for one observation, an
    array for several); the first class among equal densities
posteriors
    1 / sum_i exp(l_i - l_max), the chosen class's posterior under equal
    priors

Raises
------
SingularMatrixError
    status -2: a covariance block fails the inversion

Examples
--------
>>> data = [[1, 2], [2, 1], [1.5, 1.8], [2.2, 2.5], [5, 6], [6, 5], [5.5, 5.2], [6.1, 6.4]]
>>> lda_class([5.8, 5.9], lda(data, ["x"] * 4 + ["y"] * 4)).labels
'y'

C export: LDAClass, once per observation.
"""

cda_class.__doc__ = """Classification by the nearest centroid in canonical space.

The nearest class centroid (Euclidean) in the canonical space of cda.
""" + _CLASS_PARAMETERS.format(fit="Cda", fit_name="cda") + """
Returns
-------
labels
    the chosen class of each observation (a label for one observation, an
    array for several); the first class among equal distances

Examples
--------
>>> data = [[1, 2], [2, 1], [1.5, 1.8], [2.2, 2.5], [5, 6], [6, 5], [5.5, 5.2], [6.1, 6.4]]
>>> cda_class([5.8, 5.9], cda(data, ["x"] * 4 + ["y"] * 4))
'y'

C export: CDAClass, once per observation.
"""

__all__ = sorted(set(__all__) | {  # noqa: F821
    "FdaResult", "LdaResult", "CdaResult", "FdaClassResult",
    "LdaClassResult", "EXPORT_FRAME"})
