"""Many samples through one test (statlibs.batch): every result equal, bit
for bit, to the serial loop of single calls, whether the native loop or the
loop of calls runs it; failed samples reported with their index and the
message of their single call, the other samples' results kept."""
import doctest

import numpy as np
import pytest

from statlibs import batch, bellshape

RNG = np.random.default_rng(20250102)
# Skewed samples, rounded so that ties occur; row 1 has zero spread (its
# probability is left unwritten by the export) and row 2 holds an infinity.
ROWS = np.round(RNG.lognormal(0.0, 0.6, size=(60, 30)), 1)
ROWS[1] = 4.25
ROWS[2, 7] = np.inf


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.int64)


def assert_same_as_single_calls(result, samples, test, **kwargs):
    fields = batch.fields_of(test)
    expected = [test(s, **kwargs) for s in samples]
    for k, f in enumerate(fields):
        assert np.array_equal(bits(getattr(result, f)), bits([e[k] for e in expected])), f
    assert all(e is None for e in result.error)


@pytest.mark.parametrize("test", [bellshape.shapiro_wilk, bellshape.shapiro_francia,
                                  bellshape.anderson_darling, bellshape.jarque_bera,
                                  bellshape.skewness, bellshape.epps_pulley])
def test_native_rows_and_slices_equal_the_single_calls(test):
    assert batch.native(test) is not None
    for workers in (1, 3):
        r = batch.rows(test, ROWS, workers=workers)
        assert_same_as_single_calls(r, ROWS, test)
    # Columns as samples, and slices of every size from 3 up, taken from
    # one flat array in no particular order.
    assert_same_as_single_calls(batch.rows(test, ROWS.T.copy(), axis=0), ROWS, test)
    flat = ROWS.ravel()
    lengths = 3 + np.arange(40) % 28
    offsets = (np.arange(40) * 37) % (flat.size - 31)
    r = batch.slices(test, flat, lengths, offsets, workers=2)
    assert_same_as_single_calls(r, [flat[o:o + n] for o, n in zip(offsets, lengths)], test)


@pytest.mark.parametrize("nan_policy", ["propagate", "omit", "raise"])
def test_nan_policies_and_alternatives_as_in_the_single_calls(nan_policy):
    x = ROWS[3:].copy()
    x[[0, 4, 9], [3, 0, 29]] = np.nan
    x[5, 1:] = np.nan   # one value left after omitting the NaNs
    for test, options in [(bellshape.skewness, {"alternative": "less"}),
                          (bellshape.d_agostino, {}), (bellshape.epps_pulley, {})]:
        r = batch.rows(test, x, nan_policy=nan_policy, errors="report", **options)
        fields = batch.fields_of(test)
        for i, row in enumerate(x):
            try:
                single = test(row, nan_policy=nan_policy, **options)
            except ValueError as e:
                assert r.error[i] == str(e), (test.__name__, i)
                assert np.isnan([getattr(r, f)[i] for f in fields]).all()
                continue
            assert r.error[i] is None, (test.__name__, i)
            assert bits([getattr(r, f)[i] for f in fields]).tolist() == bits(single).tolist(), i
    if nan_policy == "raise":
        with pytest.raises(batch.BatchError) as e:
            batch.rows(bellshape.shapiro_wilk, x, nan_policy="raise")
        assert sorted(e.value.failures) == [0, 4, 5, 9]


def test_tests_with_parameters_run_as_a_loop_of_calls():
    assert batch.native(bellshape.kolmogorov_simple) is None
    r = batch.rows(bellshape.kolmogorov_simple, ROWS[3:], mean=1.2, sd=0.8)
    assert_same_as_single_calls(r, ROWS[3:], bellshape.kolmogorov_simple, mean=1.2, sd=0.8)
    r = batch.slices(bellshape.vasicek, ROWS.ravel(), [10, 20, 30], m=3)
    flat = ROWS.ravel()
    assert_same_as_single_calls(r, [flat[:10], flat[10:30], flat[30:60]], bellshape.vasicek, m=3)


def test_failed_samples_are_reported_by_index_and_the_others_kept():
    flat = ROWS[3:].ravel()
    lengths = [30, 2, 30, 51, 30]   # Shapiro-Wilk takes 3 ... 50 values
    expected = {}
    for i in (1, 3):
        with pytest.raises(ValueError) as e:
            bellshape.shapiro_wilk(flat[30 * i:30 * i + lengths[i]])
        expected[i] = str(e.value)
    offsets = [30 * i for i in range(5)]
    with pytest.raises(batch.BatchError) as e:
        batch.slices(bellshape.shapiro_wilk, flat, lengths, offsets)
    assert e.value.failures == expected
    for r in (e.value.partial, batch.slices(bellshape.shapiro_wilk, flat, lengths, offsets,
                                            errors="report")):
        assert [m is None for m in r.error] == [True, False, True, False, True]
        for i in (0, 2, 4):
            single = bellshape.shapiro_wilk(flat[30 * i:30 * i + 30])
            assert bits(r.statistic[i]) == bits(single.statistic)
            assert bits(r.probability[i]) == bits(single.probability)
        assert np.isnan(r.statistic[[1, 3]]).all()


def test_functions_of_the_callers_own_name_their_fields():
    with pytest.raises(TypeError, match="fields"):
        batch.rows(lambda s: (s.min(), s.max()), ROWS)
    r = batch.rows(lambda s: (s.min(), s.max()), ROWS[3:], fields=("low", "high"))
    assert np.array_equal(r.low, ROWS[3:].min(axis=1)) and np.array_equal(r.high, ROWS[3:].max(axis=1))


def test_arguments_are_checked():
    with pytest.raises(ValueError, match="2-D"):
        batch.rows(bellshape.shapiro_wilk, ROWS[0])
    with pytest.raises(ValueError, match="within data"):
        batch.slices(bellshape.shapiro_wilk, ROWS[0], [20, 20])
    with pytest.raises(ValueError, match="nan_policy"):
        batch.rows(bellshape.shapiro_wilk, ROWS, nan_policy="ignore")


def test_the_docstrings_examples_run():
    failures, tried = doctest.testmod(batch, optionflags=doctest.ELLIPSIS)
    assert tried and not failures
