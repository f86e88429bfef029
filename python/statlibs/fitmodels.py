"""Regression and discriminant analysis: least squares with the null moments
of the Durbin-Watson statistic, Poisson, logistic and probit regression by
Newton-Raphson, and discriminant analysis (fit, then classify).

Design and data matrices are 2-D arrays, one row per observation and one
column per variable (no intercept is added: include a column of ones for
one). Groups for discriminant analysis are given as `sizes` (g counts) and
`indices` (the 1-based data rows of group 1 first, then those of group 2, ...;
rows not listed are ignored). The arrays a fit returns go unchanged to its
classifier: fda -> fda_class, lda -> lda_class, cda -> cda_class.

Matrix inversion requires the last pivot to reach 1e-6 in magnitude, an
absolute threshold: centre or scale badly scaled designs.
"""
import numpy as np

from ._core import (Array, Count, Derived, Export, InOutInt, IntArray, OutArray, OutInt, OutReal,
                    define)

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


def _glm(c, model):
    return Export(c, [Array("y", ("n",), doc="responses"),
                      Array("x", ("n", "p"), doc="design, n observations x p regressors"),
                      OutArray("coefficients", ("p",)), Count("p"), Count("n"),
                      InOutInt("iterations", "max_iterations", "iterations", default=100,
                               doc="iteration limit"),
                      OutArray("variances", ("p",))],
                  "status", summary="%s regression by maximum likelihood (Newton-Raphson on the "
                                    "observed Hessian from beta = 0)." % model,
                  returns={"coefficients": "beta",
                           "iterations": "the iteration at which convergence was found",
                           "variances": "diagonal of the inverse observed information at beta"},
                  statuses=(-1, -2, -3), partial=(-2, -3),
                  notes="Converges when |step| / |beta| <= 1e-6 from the second iteration on. "
                        "SingularMatrixError (the Hessian fails the inversion, e.g. under complete "
                        "separation, or a non-finite score or step) and ConvergenceError carry the "
                        "last iterate on .partial (variances: the last step; iterations: the limit).")


def _fit_args():
    return [Array("data", ("rows", "p"), doc="observations (rows) x variables (columns)"),
            Count("rows"), Count("p"),
            IntArray("sizes", ("g",), doc="number of observations of each group"), Count("g"),
            IntArray("indices", ("N",), doc="1-based data rows, group by group")]


_CLASS_NOTE = "The group is 1 ... g, the lowest-numbered among equals; posteriors assume equal priors."

_exports = [
    Export("LinearRegression",
           [Array("y", ("n",), doc="responses"),
            Array("x", ("n", "p"), doc="design, n observations x p regressors"),
            OutArray("coefficients", ("p",)), Count("p"), Count("n"),
            OutArray("inverse", ("p", "p")), OutArray("leverages", ("n",)),
            OutArray("rootDiagonal", ("p",))],
           "status", summary="Least-squares fit of y on the columns of x (no intercept added).",
           returns={"coefficients": "b = (X'X)^-1 X'y", "inverse": "(X'X)^-1",
                    "leverages": "diagonal h_tt of the hat matrix",
                    "root_diagonal": "sqrt((X'X)^-1_jj), standard errors per unit residual sd"},
           statuses=(-1, -2), partial=(-2,),
           notes="SingularMatrixError when X'X fails the inversion; .partial.inverse may hold partial "
                 "results, the other outputs are NaN."),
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
           "needs T > k + 1 observations, got T = %d, k = %d" % (c["T"], c["k"])),
    _glm("PoissonRegression", "Poisson (log link)"),
    _glm("LogisticRegression", "Logistic"),
    _glm("ProbitRegression", "Probit"),
    Export("FDA", _fit_args() + [OutArray("functions", (P1, "g"))], "status",
           summary="Fisher's linear classification functions from the pooled within-group covariance "
                   "(divisor N - g); no priors.",
           returns={"functions": "(p + 1) x g: column l = (constant, coefficients) of group l"},
           statuses=(-1, -2), validate=_groups, py="fda",
           notes="SingularMatrixError when the pooled covariance fails the inversion."),
    Export("LDA", _fit_args() + [OutArray("covariances", ("g", "p", "p"), order="C"), OutArray("means", ("p", "g")),
                                 OutArray("rootDeterminants", ("g",))],
           "status", summary="One normal model per group: sample covariances (divisor n_k - 1), means "
                             "and square roots of the covariance determinants.",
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
