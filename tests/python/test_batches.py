"""NaN policy, stacks of samples along an axis, threads and pandas labels:
what each option does to the data handed to the exports, checked against
calls on the data as the option should leave them."""
import ctypes
import importlib
import math

import numpy as np
import pytest

from statlibs import _core, bellshape, entropia, fitmodels, lifefit, proxmap, tallygrid

NAN = math.nan
SAMPLE = [2.1, 3.4, 1.9, 5.6, 4.4, 3.3, 2.8, 6.1, 4.0, 3.7, 2.2, 5.0]
TABLE = [[12.0, 5, 3], [7, 9, 4], [2, 6, 11]]
POINTS = [[0.0, 0], [3, 4], [1, 1], [-2, 5], [4, 0]]
TIMES, STATUS = [3.0, 5, 6, 8, 9, 12, 14, 15], [1.0, 1, 0, 1, 1, 0, 1, 1]
X = np.column_stack([np.ones(7), np.arange(7.0)])
Y = [1.0, 3, 2, 5, 4, 6, 8]


def _same(a, b):
    """Bit-identical results (NaN equal to NaN)."""
    a = a if isinstance(a, tuple) else (a,)
    b = b if isinstance(b, tuple) else (b,)
    assert len(a) == len(b)
    for u, v in zip(a, b):
        if isinstance(u, np.ndarray) or isinstance(v, np.ndarray):
            assert np.array_equal(np.asarray(u), np.asarray(v), equal_nan=True)
        elif isinstance(u, float) and math.isnan(u):
            assert isinstance(v, float) and math.isnan(v)
        else:
            assert u == v


def _with(x, index, value=NAN):
    x = np.array(x, dtype=float)
    x[index] = value
    return x


# (function, arguments with a NaN, the same arguments as nan_policy='omit'
# should leave them)
OMIT = [
    ("one sample", bellshape.shapiro_wilk, dict(data=_with(SAMPLE, 4)),
     dict(data=np.delete(SAMPLE, 4))),
    ("rows of a matrix", bellshape.mardia_skewness, dict(data=_with(POINTS, (2, 1))),
     dict(data=np.delete(POINTS, 2, axis=0))),
    ("classes with their values", bellshape.chi_square_fisher,
     dict(frequencies=_with([2, 8, 20, 25, 18, 7, 3], 5), values=[1, 2, 3, 4, 5, 6, 7.0]),
     dict(frequencies=[2, 8, 20, 25, 18, 3.0], values=[1, 2, 3, 4, 5, 7.0])),
    ("two distributions apart", entropia.hutcheson,
     dict(p1=_with([0.5, 0.3, 0.1, 0.1], 2), observations1=50, p2=[0.6, 0.2, 0.2], observations2=40),
     dict(p1=[0.5, 0.3, 0.1], observations1=50, p2=[0.6, 0.2, 0.2], observations2=40)),
    ("rows of a table", tallygrid.chi_square, dict(table=_with(TABLE, (1, 2))),
     dict(table=np.delete(TABLE, 1, axis=0))),
    ("categories of a square table", tallygrid.bowker, dict(table=_with(np.arange(16.0).reshape(4, 4) + 1, (0, 2))),
     dict(table=(np.arange(16.0).reshape(4, 4) + 1)[np.ix_([1, 3], [1, 3])])),
    ("points", proxmap.difference_matrix, dict(points=_with(POINTS, (3, 0))),
     dict(points=np.delete(POINTS, 3, axis=0))),
    ("points of a distance matrix", proxmap.scalar_matrix,
     dict(distances=_with(_with(np.abs(np.subtract.outer(np.arange(5.0), np.arange(5.0))), (1, 3)), (3, 1))),
     dict(distances=np.abs(np.subtract.outer(np.array([0.0, 2, 4]), np.array([0.0, 2, 4]))))),
    ("times with their statuses", lifefit.gehan,
     dict(times1=_with(TIMES[:4], 1), status1=STATUS[:4], times2=TIMES[4:], status2=_with(STATUS[4:], 2)),
     dict(times1=np.delete(TIMES[:4], 1), status1=np.delete(STATUS[:4], 1),
          times2=np.delete(TIMES[4:], 2), status2=np.delete(STATUS[4:], 2))),
    ("a censored sample beside its grid", lifefit.exp_fitting,
     dict(times=_with(TIMES, 0), status=STATUS, x=[2.0, 8, 14]),
     dict(times=TIMES[1:], status=STATUS[1:], x=[2.0, 8, 14])),
    ("responses with their design rows", fitmodels.linear_regression, dict(y=Y, x=_with(X, (3, 1))),
     dict(y=np.delete(Y, 3), x=np.delete(X, 3, axis=0))),
]


@pytest.mark.parametrize("what,f,holding,cleaned", OMIT, ids=[c[0] for c in OMIT])
def test_omit_calls_the_export_on_the_observations_without_nan(what, f, holding, cleaned):
    _same(f(**holding, nan_policy="omit"), f(**cleaned))


def _bound_exports(f):
    """The library calls behind f: its own, or those of the functions its
    module builds from the export table (for functions written around them)."""
    if hasattr(f, "bound"):
        return [f.bound]
    module = importlib.import_module(f.__module__)
    return [g.bound for g in vars(module).values() if hasattr(g, "bound")]


@pytest.mark.parametrize("what,f,holding,cleaned", OMIT, ids=[c[0] for c in OMIT])
def test_propagate_returns_nan_without_calling_the_export_and_raise_raises(what, f, holding, cleaned,
                                                                           monkeypatch):
    def refuse(*args):
        raise AssertionError("the export was called")
    for bound in _bound_exports(f):
        monkeypatch.setattr(bound, "f", refuse)
    r = f(**holding)  # propagate is the default
    for name, v in (zip(r._fields, r) if hasattr(r, "_fields") else [("result", r)]):
        if isinstance(v, np.ndarray) and name not in ("points",):
            assert np.isnan(v).all(), name
        elif isinstance(v, float) and name != "df":
            assert math.isnan(v), name
    with pytest.raises(ValueError, match="NaN"):
        f(**holding, nan_policy="raise")


def test_the_export_itself_reads_a_nan_cell_as_an_empty_row_and_column():
    # The reason for the policy: ChiSquare skips the cells whose expected
    # count is NaN, and a NaN cell makes them all NaN.
    f = _core.library("tallygrid").ChiSquare
    d = ctypes.POINTER(ctypes.c_double)
    f.restype, f.argtypes = ctypes.c_double, [d, ctypes.c_int, ctypes.c_int]
    table = np.asfortranarray(_with(TABLE, (0, 0)))
    assert f(table.ctypes.data_as(d), 3, 3) == 0.0
    assert math.isnan(tallygrid.chi_square(table).statistic)


def test_nan_policy_is_checked_and_omit_refuses_group_numbers():
    with pytest.raises(ValueError, match="nan_policy must be one of"):
        bellshape.geary(SAMPLE, nan_policy="ignore")
    data = _with([[1, 2], [2, 1], [1.5, 1.8], [2.2, 2.5], [5, 6], [6, 5], [5.5, 5.2], [6.1, 6.4]], (0, 0))
    frame = fitmodels.EXPORT_FRAME["fda"]  # groups as sizes and 1-based row numbers
    assert any(isinstance(a, _core.IntArray) for a in frame.export.args)
    with pytest.raises(ValueError, match="cannot renumber"):
        frame(data, [4, 4], list(range(1, 9)), nan_policy="omit")


STACK = np.array([[2.1, 3.4, 1.9, 5.6, 4.4, 3.3, 2.8, 6.1],
                  [1.0, 1.5, 1.7, 2.0, 2.4, 3.9, 5.5, 9.0],
                  [7.2, 6.1, 6.6, 5.9, 7.0, 6.4, 6.8, 6.3]])


@pytest.mark.parametrize("f,kwargs", [
    (bellshape.shapiro_wilk, {}), (bellshape.skewness, {"alternative": "greater"}),
    (bellshape.kolmogorov_simple, {"mean": 4.0, "sd": 2.0}), (bellshape.vasicek, {"m": 2}),
    (bellshape.epps_pulley, {}), (entropia.entropy, {"unit": math.log(2)}),
])
def test_axis_results_are_those_of_one_call_per_sample(f, kwargs):
    by_row = [f(row, **kwargs) for row in STACK]
    for axis, stack in ((1, STACK), (0, STACK.T), (-1, STACK)):
        r = f(stack, axis=axis, **kwargs)
        for k, single in enumerate(by_row):
            _same(tuple(np.asarray(field)[k] for field in (r if f.export.result_type else (r,))),
                  single if f.export.result_type else (single,))
    cube = f(np.stack([STACK, STACK[::-1]]), axis=2, **kwargs)
    first = cube[0] if f.export.result_type else cube
    assert first.shape == (2, 3)
    _same(f(STACK, axis=None, **kwargs), f(STACK.ravel(), **kwargs))


@pytest.mark.parametrize("short_call", [0.0, 1.0])  # threads always / never worth it
def test_workers_spread_samples_over_threads_with_the_same_results(short_call, monkeypatch):
    monkeypatch.setattr(_core, "_SHORT_CALL", short_call)
    rng = np.random.default_rng(3)
    samples = rng.standard_normal((400, 30))
    samples[7, 3] = NAN  # one sample through the NaN policy, beside the threads
    one = bellshape.d_agostino(samples, axis=1)
    many = bellshape.d_agostino(samples, axis=1, workers=4)
    for a, b in zip(one, many):
        assert np.array_equal(a, b, equal_nan=True)
    assert math.isnan(many.statistic[7]) and not np.isnan(np.delete(many.statistic, 7)).any()
    with pytest.raises(ValueError, match="workers must be"):
        bellshape.d_agostino(samples, axis=1, workers=0)


def test_nan_in_one_sample_of_a_stack_touches_that_sample_only():
    stack = STACK.copy()
    stack[1, 3] = NAN
    r = bellshape.shapiro_wilk(stack, axis=1)
    assert math.isnan(r.statistic[1]) and math.isnan(r.pvalue[1])
    _same((r.statistic[0], r.pvalue[0]), tuple(bellshape.shapiro_wilk(STACK[0])[::2]))
    r = bellshape.shapiro_wilk(stack, axis=1, nan_policy="omit")
    _same(tuple(x[1] for x in r), bellshape.shapiro_wilk(np.delete(STACK[1], 3)))
    with pytest.raises(ValueError, match="holds NaN"):
        bellshape.shapiro_wilk(stack, axis=1, nan_policy="raise")


def test_pandas_input_keeps_its_labels():
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame(STACK.T, columns=["north", "east", "south"],
                             index=["w%d" % k for k in range(8)])
    r = bellshape.shapiro_francia(frame)
    assert list(r.pvalue.index) == ["north", "east", "south"] and r.pvalue.name == "pvalue"
    assert r.statistic["east"] == bellshape.shapiro_francia(STACK[1]).statistic
    by_row = bellshape.geary(frame.iloc[:3], axis=1)
    assert list(by_row.statistic.index) == ["w0", "w1", "w2"]
    assert bellshape.geary(frame["south"]).statistic == bellshape.geary(STACK[2]).statistic


def test_pandas_points_name_the_rows_and_columns_of_the_results():
    pandas = pytest.importorskip("pandas")
    points = pandas.DataFrame(POINTS, index=list("abcde"), columns=["x", "y"])
    d = proxmap.difference_matrix(points)
    assert list(d.index) == list("abcde") and list(d.columns) == list("abcde")
    assert d.loc["a", "b"] == 5.0
    holding = points.copy()
    holding.loc["c", "y"] = NAN
    d = proxmap.difference_matrix(holding, nan_policy="omit")
    assert list(d.index) == list("abde")
    _same(d.to_numpy(), proxmap.difference_matrix(np.delete(POINTS, 2, axis=0)))
    r = proxmap.torgerson(proxmap.scalar_matrix(proxmap.difference_matrix(points)))
    assert list(r.coordinates.index) == list("abcde")
    frequencies = pandas.Series([2.0, 8, 20, 25, 18, 7], index=list("uvwxyz"))
    e = bellshape.chi_square_fisher(frequencies, [1, 2, 3, 4, 5, 6]).expected
    assert list(e.index) == list("uvwxyz")
