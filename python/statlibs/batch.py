"""One test over many samples: the rows of a matrix, or slices of one array.

A call through the package costs some microseconds of argument checks and
conversions on top of the export's own time, which dominates when the
samples are small (Shapiro-Wilk on 50 values takes well under a microsecond
in C). `rows` and `slices` check the whole batch at once and, for the
one-sample tests whose export reads (data, n) and writes one probability,
run the loop of calls in native code (the statlibs_support library calls the
export through its pointer, so each result is the export's own, bit for bit).
Any other test (one with parameters, such as `kolmogorov_simple`, or a
function of your own) runs as a loop of ordinary calls; the result has the
same form.

Each sample's result is the one the test returns for that sample alone.
A sample the test rejects (a size outside its range, a NaN under
nan_policy='raise') does not stop the batch: its fields are NaN and `error`
holds the message the single call raises; with errors='raise' (the default)
a BatchError names the failed samples after the whole batch has run and
carries every result on `.partial`.
"""
import ctypes
import importlib
import inspect
import math
import sys
from collections import namedtuple
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Callable, Optional, Sequence

import numpy as np

from . import _core

__all__ = ["rows", "slices", "BatchError", "native"]

SUPPORT_LIBRARY = "statlibs_support"

# Flags of the native loop (STATLIBS_BATCH_TESTED in statlibs_support.h).
_TESTED = 0

_DOUBLE_P = ctypes.POINTER(ctypes.c_double)
_INT_P = ctypes.POINTER(ctypes.c_int)
_NAN_POLICIES = ("propagate", "raise", "omit")
# The native loop tests the samples without NaN; those with NaN go through
# the single call, which applies the caller's policy.
_NATIVE_POLICY = 0


class BatchError(ValueError):
    """Some samples of a batch failed. `failures` maps each failed sample's
    index to the message its single call raised; `partial` is the batch's
    result, with NaN fields for the failed samples."""

    def __init__(self, message, failures, partial):
        super().__init__(message)
        self.failures = failures
        self.partial = partial


# ------------------------------------------------------------ test functions

def reference(test):
    """(module, name) under which a package function can be imported again
    (in another process), or None for a function of the caller's own."""
    module, name = getattr(test, "__module__", None), getattr(test, "__name__", None)
    if module and name and module.startswith("statlibs."):
        found = getattr(sys.modules.get(module) or importlib.import_module(module), name, None)
        if found is test:
            return module, name
    return None


def resolve(ref_or_test):
    if isinstance(ref_or_test, tuple):
        return getattr(importlib.import_module(ref_or_test[0]), ref_or_test[1])
    return ref_or_test


def fields_of(test, fields=None):
    """The names of a test's result fields: its named result's, else
    `fields` (a function of the caller's own must name them)."""
    if fields is not None:
        return tuple(fields)
    export = getattr(test, "export", None)
    if export is not None:
        return tuple(export.result_type._fields) if export.result_type else tuple(export.fields)
    raise TypeError("%s is not a function of the package: give the names of its result fields "
                    "(fields=...)" % getattr(test, "__name__", repr(test)))


def _accepts(test, name):
    try:
        params = inspect.signature(test).parameters
    except (TypeError, ValueError):
        return False
    return name in params or any(p.kind is p.VAR_KEYWORD for p in params.values())


_native_state = {}


def _native_function(name, argtypes):
    if name not in _native_state:
        f = getattr(_core.library(SUPPORT_LIBRARY), name)
        f.restype = ctypes.c_int
        f.argtypes = argtypes
        _native_state[name] = f
    return _native_state[name]


def native(test):
    """The address of the export behind `test` when its native loop applies
    (a package function of the plain one-sample frame: data and n in, the
    statistic returned and one probability written), else None."""
    export = getattr(test, "export", None)
    if export is None or reference(test) is None:
        return None
    a = export.args
    plain = (export.kind == "double" and len(a) == 3 and type(a[0]) is _core.Array
             and tuple(a[0].shape) == ("n",) and type(a[1]) is _core.Count and a[1].c == "n"
             and type(a[2]) is _core.OutReal and export.check is None
             and export.validate is None and export.finish is None
             and getattr(export, "omit", None) is None)
    if not plain:
        return None
    library = getattr(sys.modules[test.__module__], "LIBRARY", None)
    if library is None:
        return None
    f = getattr(_core.library(library), export.c)
    return ctypes.cast(f, ctypes.c_void_p).value, a[1].min, a[1].max


# ------------------------------------------------------------------- results

_result_types = {}


def _result_type(test, fields):
    key = (getattr(test, "__name__", "test"), fields)
    if key not in _result_types:
        name = "".join(p[:1].upper() + p[1:] for p in key[0].split("_")) + "Batch"
        _result_types[key] = namedtuple(name if name.isidentifier() else "Batch", fields + ("error",))
    return _result_types[key]


def _finish(test, fields, count, columns, errors_of, mode):
    """Assembles the batch's named result; raises BatchError for failed
    samples when mode is 'raise'."""
    error = np.full(count, None, dtype=object)
    for i, message in errors_of.items():
        error[i] = message
    result = _result_type(test, fields)(*[columns[f] for f in fields], error)
    if errors_of and mode == "raise":
        first = sorted(errors_of)[:5]
        raise BatchError("%d of %d samples failed; sample %s" % (
            len(errors_of), count, "; sample ".join("%d: %s" % (i, errors_of[i]) for i in first)),
            dict(errors_of), result)
    return result


def _store(columns, fields, i, value):
    """Puts one sample's result into the columns (created on first use, as
    float64 unless a field holds arrays or other objects)."""
    values = value if isinstance(value, tuple) else (value,)
    if len(values) != len(fields):
        raise TypeError("the test returned %d fields where %d (%s) are named"
                        % (len(values), len(fields), ", ".join(fields)))
    for f, v in zip(fields, values):
        col = columns[f]
        if col.dtype != object and not isinstance(v, (float, int, np.floating, np.integer)):
            col = columns[f] = col.astype(object)
        col[i] = v


def _sample_call(test, sample, nan_policy, params):
    if getattr(test, "export", None) is not None or _accepts(test, "nan_policy"):
        return test(sample, nan_policy=nan_policy, **params)
    if nan_policy != "propagate":
        raise TypeError("%s takes no nan_policy" % getattr(test, "__name__", repr(test)))
    return test(sample, **params)


def _loop(test, samples, count, fields, nan_policy, params, columns, errors_of, indices=None):
    for i in (range(count) if indices is None else indices):
        try:
            _store(columns, fields, i, _sample_call(test, samples(i), nan_policy, params))
        except (ValueError, _core.StatlibsError) as e:
            for f in fields:
                columns[f][i] = math.nan if columns[f].dtype != object else None
            errors_of[i] = str(e)


class _SampleArrays:
    """The arrays a derived field may read: the current sample (i an int),
    or the samples of indices i stacked as rows (i an array of samples of
    one size), formed on demand."""

    def __init__(self, name, sample):
        self.name = name
        self.sample = sample
        self.i = 0

    def __getitem__(self, key):
        if key != self.name:
            raise KeyError(key)
        if isinstance(self.i, np.ndarray):
            return np.array([self.sample(int(k)) for k in self.i]).reshape(len(self.i), -1)
        return self.sample(self.i)

    def get(self, key, default=None):
        return self[key] if key == self.name else default


def _complete(test, fields, statistic, probability, lengths, sample, flags, options, columns):
    """The fields of the samples the native loop tested: its statistic and
    probability, and the fields the package forms from them (the p-value),
    formed by the test's own derivations as its single call forms them: on
    whole columns of samples of one size where the derivation works
    elementwise, else sample by sample."""
    export = test.export
    first, second = export.own_fields
    columns[first] = statistic
    columns[second] = probability
    if not export.derived:
        return
    tested = np.flatnonzero(flags == _TESTED)
    sizes = np.asarray(lengths)
    arrays = _SampleArrays(export.args[0].py, sample)
    for d in export.derived:
        names = list(d.fields)
        out = [np.full(len(flags), math.nan) for _ in names]
        if getattr(d, "vectorized", False):
            for n in np.unique(sizes[tested]).tolist():
                rows = tested[sizes[tested] == n]
                arrays.i = rows
                got = d.compute(_core.Call({first: statistic[rows], second: probability[rows]},
                                           {"n": int(n)}, arrays, options))
                for column, f in zip(out, names):
                    column[rows] = got[f]
        else:
            stats = statistic.tolist()
            probs = probability.tolist()
            values, counts = {}, {}
            call = _core.Call(values, counts, arrays, options)
            for i in tested.tolist():
                values[first] = stats[i]
                values[second] = probs[i]
                counts["n"] = int(sizes[i])
                arrays.i = i
                got = d.compute(call)
                for column, f in zip(out, names):
                    column[i] = got.get(f, math.nan)
        for column, f in zip(out, names):
            columns[f] = column


def _options(test, nan_policy, params):
    """The keyword-only options of the test's single call (alternative and
    the like) that the derived fields see, defaults filled in."""
    export = test.export
    options = {}
    for name, default, _, _ in export.options():
        if name in ("axis", "workers"):
            continue
        options[name] = params.get(name, default)
    options["nan_policy"] = nan_policy
    if "alternative" in options and options["alternative"] not in _core.ALTERNATIVES:
        raise ValueError("%s: alternative must be one of %s, not %r" % (
            export.py, ", ".join(map(repr, _core.ALTERNATIVES)), options["alternative"]))
    return options


def _native_plan(test, params):
    """The native loop's plan for this call (address, size range), or None
    when the call must go through the test itself: a function that is not
    the package's, or parameters beyond the options the derived fields read."""
    plan = native(test)
    if plan is None:
        return None
    allowed = {name for name, _, _, _ in test.export.options()} - {"axis", "workers", "nan_policy"}
    return plan if set(params) <= allowed else None


def _check_policy(nan_policy, errors):
    if nan_policy not in _NAN_POLICIES:
        raise ValueError("nan_policy must be 'propagate', 'raise' or 'omit', not %r" % (nan_policy,))
    if errors not in ("raise", "report"):
        raise ValueError("errors must be 'raise' or 'report', not %r" % (errors,))


def _chunks(count, workers):
    workers = max(1, min(int(workers), count))
    edges = [count * k // workers for k in range(workers + 1)]
    return [(edges[k], edges[k + 1]) for k in range(workers) if edges[k] < edges[k + 1]]


def _run_native(call, count, workers):
    """Runs call(start, stop) over `count` samples, split between threads
    (ctypes releases the interpreter lock during the foreign call)."""
    parts = _chunks(count, workers)
    if len(parts) <= 1:
        for start, stop in parts:
            call(start, stop)
        return
    with ThreadPoolExecutor(len(parts)) as pool:
        for f in [pool.submit(call, start, stop) for start, stop in parts]:
            f.result()


def _rerun_flagged(test, samples, flags, fields, nan_policy, params, columns, errors_of):
    """Samples the native loop did not test go through the single call, which
    returns what a serial loop returns for them (NaN under 'propagate') or
    raises the message the batch reports."""
    flagged = np.flatnonzero(flags != _TESTED)
    if flagged.size:
        _loop(test, samples, len(flags), fields, nan_policy, params, columns, errors_of,
              indices=flagged.tolist())


def rows(test: Callable, data: Any, *, axis: int = -1, nan_policy: str = "propagate",
         workers: int = 1, errors: str = "raise", fields: Optional[Sequence[str]] = None,
         **params: Any):
    """Applies a one-sample test to every sample along `axis` of a 2-D array
    (by default each row is a sample).

    Parameters
    ----------
    test : callable
        A one-sample test of the package (e.g. ``bellshape.shapiro_wilk``) or
        any function of a 1-D sample returning a named result (then give its
        field names as `fields`).
    data : array_like (2-D)
    axis : int, default -1
        The axis along which each sample lies.
    nan_policy : {'propagate', 'raise', 'omit'}, default 'propagate'
        Passed to each call; see the test's docstring.
    workers : int, default 1
        Threads sharing the samples of the native loop.
    errors : {'raise', 'report'}, default 'raise'
        After the whole batch, raise BatchError for failed samples, or only
        report them in the result's `error` field.
    **params
        Further arguments of the test, the same for every sample.

    Returns
    -------
    <Test>Batch
        The test's result fields as arrays with one element per sample, and
        `error`: None, or the message of a failed sample.

    Examples
    --------
    >>> import numpy as np
    >>> from statlibs import batch, bellshape
    >>> x = np.random.default_rng(1).normal(size=(1000, 50))
    >>> r = batch.rows(bellshape.shapiro_wilk, x)
    >>> bool(r.statistic[7] == bellshape.shapiro_wilk(x[7]).statistic)
    True
    """
    _check_policy(nan_policy, errors)
    x = np.asarray(data, dtype=np.float64)
    if x.ndim != 2:
        raise ValueError("rows: data must be a 2-D array, not %d-D" % x.ndim)
    x = np.ascontiguousarray(np.moveaxis(x, axis, -1))
    count, n = x.shape
    fields = fields_of(test, fields)
    columns = {f: np.full(count, math.nan) for f in fields}
    errors_of = {}
    plan = _native_plan(test, params)
    if plan is not None and count and n <= _core.INT_MAX and count <= _core.INT_MAX:
        address, least, most = plan
        f = _native_function("BatchOneSampleRows", [
            ctypes.c_void_p, _DOUBLE_P, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
            ctypes.c_int, ctypes.c_int, _DOUBLE_P, _DOUBLE_P, _INT_P])
        statistic = np.empty(count)
        probability = np.empty(count)
        flags = np.empty(count, dtype=np.int32)
        policy = _NATIVE_POLICY

        def call(start, stop):
            status = f(address, x[start:].ctypes.data_as(_DOUBLE_P), stop - start, n, n, least, most,
                       policy, statistic[start:].ctypes.data_as(_DOUBLE_P),
                       probability[start:].ctypes.data_as(_DOUBLE_P),
                       flags[start:].ctypes.data_as(_INT_P))
            if status != 0:
                raise _core.NoMemoryError("BatchOneSampleRows returned status %d" % status,
                                          status=status, export="BatchOneSampleRows")

        _run_native(call, count, workers)
        _complete(test, fields, statistic, probability, np.full(count, n), lambda i: x[i], flags,
                  _options(test, nan_policy, params), columns)
        _rerun_flagged(test, lambda i: x[i], flags, fields, nan_policy, params, columns, errors_of)
    else:
        _loop(test, lambda i: x[i], count, fields, nan_policy, params, columns, errors_of)
    return _finish(test, fields, count, columns, errors_of, errors)


def slices(test: Callable, data: Any, lengths: Any, offsets: Any = None, *,
           nan_policy: str = "propagate", workers: int = 1, errors: str = "raise",
           fields: Optional[Sequence[str]] = None, **params: Any):
    """Applies a one-sample test to slices of a 1-D array: sample i is
    data[offsets[i] : offsets[i] + lengths[i]] (consecutive slices when
    offsets is None). Samples may differ in size; other parameters and the
    result as for `rows`.

    Examples
    --------
    >>> from statlibs import batch, bellshape
    >>> weights = [148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236]
    >>> r = batch.slices(bellshape.shapiro_wilk, weights + [3.1, 2.2, 4.0, 2.9], lengths=[11, 4])
    >>> round(float(r.statistic[0]), 2)   # Shapiro and Wilk's (1965) example: W = 0.79
    0.79
    >>> bool(r.statistic[1] == bellshape.shapiro_wilk([3.1, 2.2, 4.0, 2.9]).statistic)
    True
    """
    _check_policy(nan_policy, errors)
    x = np.ascontiguousarray(np.asarray(data, dtype=np.float64))
    if x.ndim != 1:
        raise ValueError("slices: data must be a 1-D array, not %d-D" % x.ndim)
    lengths = np.asarray(lengths)
    if lengths.ndim != 1 or (lengths.size and not np.issubdtype(lengths.dtype, np.integer)):
        raise ValueError("slices: lengths must be a 1-D array of whole numbers")
    lengths = lengths.astype(np.int64)
    if offsets is None:
        offsets = np.concatenate(([0], np.cumsum(lengths)[:-1])).astype(np.int64)
    else:
        offsets = np.asarray(offsets)
        if offsets.shape != lengths.shape or (offsets.size and
                                              not np.issubdtype(offsets.dtype, np.integer)):
            raise ValueError("slices: offsets must be whole numbers, one per length")
        offsets = offsets.astype(np.int64)
    if lengths.size and (lengths.min() < 0 or offsets.min() < 0 or
                         (offsets + lengths).max() > x.size or lengths.max() > _core.INT_MAX):
        raise ValueError("slices: every slice must lie within data (%d values)" % x.size)
    count = lengths.size
    fields = fields_of(test, fields)
    columns = {f: np.full(count, math.nan) for f in fields}
    errors_of = {}

    def sample(i):
        return x[offsets[i]:offsets[i] + lengths[i]]

    plan = _native_plan(test, params)
    if plan is not None and count and count <= _core.INT_MAX:
        address, least, most = plan
        f = _native_function("BatchOneSampleSlices", [
            ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p), _INT_P, ctypes.c_int, ctypes.c_int,
            ctypes.c_int, ctypes.c_int, _DOUBLE_P, _DOUBLE_P, _INT_P])
        starts = (x.ctypes.data + offsets * x.itemsize).astype(np.uintp)
        n32 = lengths.astype(np.int32)
        statistic = np.empty(count)
        probability = np.empty(count)
        flags = np.empty(count, dtype=np.int32)
        policy = _NATIVE_POLICY

        def call(start, stop):
            status = f(address, starts[start:].ctypes.data_as(ctypes.POINTER(ctypes.c_void_p)),
                       n32[start:].ctypes.data_as(_INT_P), stop - start, least, most, policy,
                       statistic[start:].ctypes.data_as(_DOUBLE_P),
                       probability[start:].ctypes.data_as(_DOUBLE_P),
                       flags[start:].ctypes.data_as(_INT_P))
            if status != 0:
                raise _core.NoMemoryError("BatchOneSampleSlices returned status %d" % status,
                                          status=status, export="BatchOneSampleSlices")

        _run_native(call, count, workers)
        _complete(test, fields, statistic, probability, lengths, sample, flags,
                  _options(test, nan_policy, params), columns)
        _rerun_flagged(test, sample, flags, fields, nan_policy, params, columns, errors_of)
    else:
        _loop(test, sample, count, fields, nan_policy, params, columns, errors_of)
    return _finish(test, fields, count, columns, errors_of, errors)
