"""Multidimensional scaling: distance and scalar-product matrices, classical
(Torgerson) scaling and Kruskal's stress descent.

A configuration of n points in m dimensions is a 2-D array, one row per point.
Distance matrices are n x n with element (i, j) the distance of points i and
j; principal coordinates are n x n with one column per dimension, columns in
decreasing order of eigenvalue. metric 1 selects the Euclidean distance, any
other value the city-block distance. A point with a NaN coordinate (a NaN
distance, for matrices indexed by points) follows `nan_policy`: 'omit' leaves
the point out (both points of a NaN distance). A pandas DataFrame of points
(or of distances or scalar products) names the points: the distance,
product and coordinate matrices come back as DataFrames indexed by them.
"""
from typing import Any, Optional, Sequence

from numpy.typing import ArrayLike

from ._core import (Array, Count, Export, FitWorseError, InOutArray, Int, OutArray, OutInt,  # noqa: F401
                    Real, define)

_METRIC = dict(default=1, doc="1 Euclidean, any other value city-block")


def _kruskal_finish(values, status, counts):
    # Written stress values: one per pass, the pass that ended the run
    # included; on the iteration limit one per step; after a failure of the
    # scaling, those of the passes before it.
    points, coordinates, eigenvalues, iterations, stress = values
    if status in (0, -4):
        written = iterations + 1
    elif status == -3:
        written = iterations
    else:
        written = iterations
    return [points, coordinates, eigenvalues, iterations, stress[:max(0, min(written, stress.size))]]


def _frame(values, index, columns=None):
    import pandas
    return pandas.DataFrame(values, index=index, columns=columns)


# A configuration or matrix given as a pandas DataFrame names its points:
# the results indexed by points carry those names.
def _difference_labels(values, labels):
    index = labels["points"][0]
    values["distances"] = _frame(values["distances"], index, index)
    return values


def _scalar_labels(values, labels):
    index, columns = labels["distances"]
    values["products"] = _frame(values["products"], index, index if columns is None else columns)
    return values


def _torgerson_labels(values, labels):
    values["coordinates"] = _frame(values["coordinates"], labels["products"][0])
    return values


def _kruskal_labels(values, labels):
    index, columns = labels["points"]
    values["points"] = _frame(values["points"], index, columns)
    values["coordinates"] = _frame(values["coordinates"], index)
    return values


_exports = [
    Export("DifferenceMatrix",
           [Array("points", ("n", "m"), order="C", doc="configuration, one row per point"),
            OutArray("distances", ("n", "n"), order="C"), Count("m"), Count("n"),
            Int("metric", **_METRIC)],
           "none", summary="Distances between all pairs of points.",
           returns={"distances": "n x n distances, element (i, j) for points i and j (a DataFrame "
                                 "indexed by the points for a DataFrame of points)"},
           relabel=_difference_labels,
           examples="""
           >>> difference_matrix([[0, 0], [3, 4], [1, 1]])[0]
           array([0.        , 5.        , 1.41421356])
           >>> difference_matrix([[0, 0], [3, 4], [1, 1]], metric=2)[0]  # city-block
           array([0., 7., 2.])
           """),
    Export("ScalarMatrix",
           [Array("distances", ("n", "n"), order="C", doc="n x n distance matrix"),
            OutArray("products", ("n", "n")), Count("n")],
           "none", summary="Double centring of the squared distances, B = -1/2 J D^2 J.",
           returns={"products": "n x n scalar-product matrix B (a DataFrame labelled like a "
                                "DataFrame of distances)"},
           relabel=_scalar_labels,
           examples="""
           >>> scalar_matrix([[0, 3, 5], [3, 0, 2], [5, 2, 0]])
           array([[ 7.11111111, -0.88888889, -6.22222222],
                  [-0.88888889,  0.11111111,  0.77777778],
                  [-6.22222222,  0.77777778,  5.44444444]])
           """),
    Export("Torgerson",
           [Array("products", ("n", "n"), doc="n x n scalar-product matrix B"), Count("n"),
            OutArray("coordinates", ("n", "n")), OutArray("eigenvalues", ("n",)), OutInt("dimensions")],
           "status", summary="Classical scaling of a scalar-product matrix.",
           returns={"coordinates": "n x n eigenvectors in decreasing order of eigenvalue, the leading "
                                   "columns with non-negative eigenvalue scaled by its square root "
                                   "(the principal coordinates), the rest unit vectors",
                    "eigenvalues": "eigenvalues in decreasing order",
                    "dimensions": "number of scaled columns (the count stops at the first negative "
                                  "eigenvalue)"},
           statuses=(-1, -3), partial=(-3,), relabel=_torgerson_labels,
           notes="ConvergenceError (the eigen-solver's rotation cap) carries the partly written "
                 "outputs.",
           examples="""
           >>> r = torgerson(scalar_matrix([[0, 3, 5], [3, 0, 2], [5, 2, 0]]))
           >>> round(r.eigenvalues[0], 6), r.dimensions >= 1
           (12.666667, True)
           """),
    Export("Kruskal",
           [InOutArray("points", ("n", "m"), order="C", doc="starting configuration, one row per point "
                                                            "(not changed; the moved copy is returned)"),
            Count("m"), Count("n"), Int("q", min=1, doc="dimension of the target scaling, 1 <= q <= n"),
            OutArray("coordinates", ("n", "n")), OutArray("eigenvalues", ("n",)),
            Int("metric", **_METRIC),
            Int("maxIterations", default=100, min=0, doc="iteration limit"),
            OutInt("iterations"), OutArray("stress", ("maxIterations",)),
            Real("step", default=0.2, doc="fixed step size alpha"),
            Real("tolerance", default=1e-6, doc="threshold on the relative change of stress")],
           "status", summary="Steepest descent of Kruskal's stress sqrt(sum (delta - d)^2 / sum d^2), "
                             "delta the distances of the configuration's own q-dimensional classical "
                             "scaling, recomputed every pass.",
           returns={"points": "the moved configuration",
                    "coordinates": "classical scaling of the last pass",
                    "eigenvalues": "its eigenvalues",
                    "iterations": "number of steps taken",
                    "stress": "stress of each pass (the pass that ended the run included)"},
           statuses=(-1, -3, -4), partial=(-3, -4), finish=_kruskal_finish, relabel=_kruskal_labels,
           check=lambda c: None if c["q"] <= c["n"] else
           "q = %d exceeds the number of points n = %d" % (c["q"], c["n"]),
           notes="Converges when |1 - stress[t]/stress[t-1]| < tolerance. ConvergenceError (iteration "
                 "limit) and FitWorseError (the stress rose; no step after that pass) carry the "
                 "results on .partial.",
           examples="""
           >>> r = kruskal([[0.0], [1.0], [3.0], [7.0]], q=1)  # points on a line, scaled into one dimension
           >>> r.iterations, bool(r.stress[-1] < 1e-12)
           (1, True)
           >>> try:  # a stress that rises stops the descent; the history comes with the error
           ...     kruskal([[0, 0], [1, 0], [0, 2], [3, 3]], q=1, step=10.0)
           ... except FitWorseError as e:
           ...     print(e.status, len(e.partial.stress) == e.partial.iterations + 1)
           -4 True
           """),
]

define(globals(), "proxmap", _exports)


def plot_configuration(points: ArrayLike, labels: Optional[Sequence[str]] = None, ax: Any = None,
                       title: Optional[str] = None) -> Any:
    """Scatter of a scaled configuration (its first two columns; one column
    is drawn against zero), points optionally labelled. Imports matplotlib
    only when called; returns the Axes.

    Examples
    --------
    >>> import matplotlib
    >>> matplotlib.use("Agg")
    >>> ax = plot_configuration([[0, 0], [3, 4], [1, 1]], labels=["a", "b", "c"])
    >>> len(ax.texts)
    3
    """
    from . import plots
    return plots.configuration(points, labels=labels, ax=ax, title=title)
