"""Tests over many samples on a Dask cluster: one-sample tests over the rows
of a Dask array, any test over the groups of a Dask DataFrame.

Both functions return lazy Dask DataFrames whose columns are the test's
result fields, plus `error` (None, or the message the single call raised for
that sample or group, which then has NaN fields); a failed sample never
stops the others. Each result is the one the test returns for that sample
alone, bit for bit: the rows go through `statlibs.batch.rows` (the native
loop where the test has one), the groups through the test itself.

Where it runs: with `scheduler=None` on the Client already made in this
process, else on a LocalCluster of worker processes on this machine, started
on first use and kept; with an address ('tcp://host:8786') on that cluster;
with a Client on that Client (see `client`). Workers import this package to run the tasks
(the libraries' ctypes handles are not sent), so each worker needs numpy,
pandas, dask and distributed, the package on its path and the shared
libraries where the package finds them (STATLIBS_LIBRARY_PATH).

Needs Debian's python3-distributed, python3-dask and python3-pandas; the
rest of the package does not import them.
"""
import inspect
import math
from typing import Any, Callable, Dict, Optional, Sequence, Union

import dask
import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd
from distributed import Client, LocalCluster, default_client

from . import _core, batch

__all__ = ["client", "close", "rows", "groups"]

_clients: Dict[Any, Client] = {}


def client(scheduler: Union[None, str, Client] = None, **cluster_options: Any) -> Client:
    """The Client this module's computations run on. A Client given is used
    as it is (compute through it, `client.compute(result)`, unless it is the
    default). For an address, a Client connected to it, kept for later calls
    and made the default for `.compute()`. For None, the default Client of
    this process if there is one, else a LocalCluster of worker processes
    started here with `cluster_options` (e.g. n_workers=4,
    threads_per_worker=1), kept for later calls, and a Client on it."""
    if isinstance(scheduler, Client):
        return scheduler
    try:
        current = default_client()
    except ValueError:
        current = None
    if scheduler is None and current is not None:
        return current
    known = _clients.get(scheduler)
    if known is not None and known.status not in ("closed", "closing"):
        if current is known:
            return known
        # Another Client became the default since: a new one for this
        # scheduler takes its place (a Client is the default from its start).
        cluster = known.cluster
        known.close()
        if scheduler is None:
            made = Client(cluster)
            _clients[scheduler] = made
            return made
    if scheduler is None:
        options = {"processes": True, "dashboard_address": None}
        options.update(cluster_options)
        made = Client(LocalCluster(**options))
    else:
        made = Client(scheduler)
    _clients[scheduler] = made
    return made


def close() -> None:
    """Closes the Clients that `client` made, and the LocalCluster it
    started."""
    while _clients:
        _, made = _clients.popitem()
        cluster = made.cluster
        made.close()
        if cluster is not None:
            cluster.close()


# -------------------------------------------------------------------- rows

def _rows_part(ref, block, offset, nan_policy, fields, params):
    test = batch.resolve(ref)
    r = batch.rows(test, block, nan_policy=nan_policy, errors="report", fields=fields, **params)
    index = pd.RangeIndex(offset, offset + block.shape[0], name="sample")
    out = {f: np.asarray(getattr(r, f), dtype=np.float64) for f in fields}
    out["error"] = r.error
    return pd.DataFrame(out, index=index)


def _meta(fields, index_name=None, keys=(), index=False):
    cols = {k: pd.Series([], dtype=object) for k in keys}
    cols.update({f: pd.Series([], dtype=np.float64) for f in fields})
    cols["error"] = pd.Series([], dtype=object)
    frame = pd.DataFrame(cols)
    if index_name:
        frame.index = pd.RangeIndex(0, name=index_name)
    return frame.set_index(keys[0]) if index else frame


def rows(test: Callable, x: Any, *, axis: int = -1, nan_policy: str = "propagate",
         fields: Optional[Sequence[str]] = None, scheduler: Union[None, str, Client] = None,
         **params: Any) -> dd.DataFrame:
    """A one-sample test applied to every sample along `axis` of a 2-D Dask
    array (each row by default), one task per block of rows.

    Parameters
    ----------
    test : callable
        A test of the package (e.g. ``bellshape.shapiro_wilk``), or a
        function of a 1-D sample returning a named result of numbers
        (then name its fields with `fields`; it must be importable on the
        workers or picklable).
    x : dask.array.Array or array_like (2-D)
        Blocks may split the samples; the samples' axis is rechunked whole.
        An array in this process is sent to the workers by this call, in
        blocks of about 16 MB.
    nan_policy : {'propagate', 'raise', 'omit'}
        Passed to each call; under 'raise' a sample with a NaN is reported
        in `error`.
    scheduler : None, address or Client
        See `client`.
    **params
        Further arguments of the test, the same for every sample.

    Returns
    -------
    dask.dataframe.DataFrame
        Indexed by the sample's position ('sample'), with one float column
        per result field and `error`.
    """
    c = client(scheduler)
    fields = batch.fields_of(test, fields)
    if axis not in (0, 1, -1, -2):
        raise ValueError("rows: axis must be 0 or 1 (or -1, -2), not %r" % (axis,))
    if isinstance(x, da.Array):
        if x.ndim != 2:
            raise ValueError("rows: x must be a 2-D array, not %d-D" % x.ndim)
        if axis in (0, -2):
            x = x.T
        x = x.astype(np.float64).rechunk({1: -1})
        blocks = list(x.to_delayed().ravel())
        sizes = list(x.chunks[0])
    else:
        # Samples in this process: sent to the workers now, in blocks of
        # about 16 MB of whole samples.
        x = np.asarray(x, dtype=np.float64)
        if x.ndim != 2:
            raise ValueError("rows: x must be a 2-D array, not %d-D" % x.ndim)
        if axis in (0, -2):
            x = x.T
        step = max(1, 2**21 // max(x.shape[1], 1))
        pieces = [np.ascontiguousarray(x[i:i + step]) for i in range(0, x.shape[0], step)]
        blocks = c.scatter(pieces, hash=False) if pieces else []
        sizes = [len(piece) for piece in pieces]
    ref = batch.reference(test) or test
    count = int(sum(sizes))
    if count == 0:
        return dd.from_pandas(_meta(fields, "sample"), npartitions=1)
    offsets = np.concatenate(([0], np.cumsum(sizes))).astype(int).tolist()
    part = dask.delayed(_rows_part, pure=True)
    parts = [part(ref, b, offsets[i], nan_policy, fields, params) for i, b in enumerate(blocks)]
    divisions = offsets[:-1] + [count - 1]
    return dd.from_delayed(parts, meta=_meta(fields, "sample"), divisions=divisions,
                           verify_meta=False)


# ------------------------------------------------------------------ groups

def _curve_length(values):
    """The length shared by the 1-D arrays of a result (the points of a
    curve, one row each), or None when they differ or there are none."""
    lengths = {np.shape(v)[0] for v in values if isinstance(v, np.ndarray) and np.ndim(v) == 1}
    return lengths.pop() if len(lengths) == 1 else None


def _table(g, plan):
    row, col, counts = plan
    weights = g[counts] if counts else pd.Series(1.0, index=g.index)
    levels = []
    for c in (row, col):
        s = g[c]
        if isinstance(s.dtype, pd.CategoricalDtype):
            levels.append(list(s.cat.categories))
        else:
            levels.append(sorted(pd.unique(s)))
    t = weights.groupby([g[row], g[col]], observed=False).sum()
    t = t.reindex(pd.MultiIndex.from_product(levels), fill_value=0.0)
    return t.to_numpy(dtype=np.float64).reshape(len(levels[0]), len(levels[1]))


def _arguments(g, plan):
    """The test's array arguments from one group's rows."""
    columns, split, table = plan
    args = {}
    if table is not None:
        args["table"] = _table(g, table)
    if split is None:
        for p, c in columns.items():
            args[p] = g[c].to_numpy(dtype=np.float64)
        return args
    column, levels = split
    for k, level in enumerate(levels, 1):
        part = g[g[column] == level]
        for p, c in columns.items():
            args["%s%d" % (p, k)] = part[c].to_numpy(dtype=np.float64)
    return args


def _one_group(test, g, plan, nan_policy, params, fields):
    try:
        kwargs = dict(_arguments(g, plan))
        kwargs.update(params)
        if nan_policy != "propagate" or batch._accepts(test, "nan_policy"):
            kwargs["nan_policy"] = nan_policy
        result = test(**kwargs)
        values = list(result) if isinstance(result, tuple) else [result]
        if len(values) != len(fields):
            raise TypeError("the test returned %d fields where %d are named" % (len(values), len(fields)))
        return values, None
    except (ValueError, _core.StatlibsError) as e:
        return [math.nan] * len(fields), str(e)


def _groups_part(pdf, ref, by, plan, nan_policy, params, fields, sort_index):
    test = batch.resolve(ref)
    pieces = []
    keys = list(by)
    for key, g in pdf.groupby(keys if len(keys) > 1 else keys[0], sort=True):
        if sort_index:
            g = g.sort_index(kind="mergesort")
        values, error = _one_group(test, g, plan, nan_policy, params, fields)
        length = _curve_length(values)
        out = {}
        key = key if isinstance(key, tuple) else (key,)
        size = length if length is not None else 1
        for k, v in zip(keys, key):
            out[k] = [v] * size
        for f, v in zip(fields, values):
            if length is not None and isinstance(v, np.ndarray) and np.ndim(v) == 1:
                out[f] = np.asarray(v, dtype=np.float64)
            elif isinstance(v, (int, float, np.integer, np.floating)):
                out[f] = np.full(size, float(v))
            else:
                out[f] = [v] * size
        out["error"] = [error] * size
        pieces.append(pd.DataFrame(out))
    if not pieces:
        return _meta(fields, keys=keys, index=len(keys) == 1)
    frame = pd.concat(pieces, ignore_index=True)
    for k in keys:
        frame[k] = frame[k].astype(object)
    return frame.set_index(keys[0]) if len(keys) == 1 else frame


def groups(test: Callable, frame: dd.DataFrame, by: Union[str, Sequence[str]], *,
           columns: Union[None, str, Dict[str, str]] = None, split: Optional[str] = None,
           table: Optional[Sequence[str]] = None, counts: Optional[str] = None,
           nan_policy: str = "propagate", fields: Optional[Sequence[str]] = None,
           scheduler: Union[None, str, Client] = None, **params: Any) -> dd.DataFrame:
    """Any test applied to each group of rows of a Dask DataFrame that share
    the values of `by`; the frame is shuffled so that each group lies in one
    partition, and the group's rows keep their order.

    Parameters
    ----------
    test : callable
        A function of the package, e.g. ``bellshape.shapiro_wilk``,
        ``lifefit.survive``, ``lifefit.gehan``, ``tallygrid.chi_square``.
    frame : dask.dataframe.DataFrame (or pandas.DataFrame)
    by : column name or names
    columns : dict or str
        Which column gives each array parameter of the test, e.g.
        ``{"times": "time", "status": "died"}``; a single name fills the
        test's first parameter (``"value"`` for ``data``).
    split : column name, optional
        For two-sample tests: the column whose two values (a categorical
        column's categories, else the values of the whole frame, sorted;
        found by a computation when this is called) divide each group into
        the first and the second sample; `columns`
        then names the parameters without their 1 and 2
        (``split="arm", columns={"times": "time", "status": "died"}`` gives
        times1, status1, times2, status2).
    table : (row column, column column), optional
        For table tests: the group's contingency table of these two columns
        (levels: a categorical column's categories, else the values present
        in the group, sorted), counting rows or summing `counts`.
    nan_policy, fields, scheduler, **params
        As for `rows`.

    Returns
    -------
    dask.dataframe.DataFrame
        Indexed by the group's key (for one `by` column; for several they
        are the first columns), with one column per result field and `error`. A
        result whose arrays share one length (a product-limit curve) gives
        one row per element, its numbers repeated; other arrays are kept
        whole in their cell.
    """
    c = client(scheduler)
    fields = batch.fields_of(test, fields)
    keys = [by] if isinstance(by, str) else list(by)
    if isinstance(columns, str):
        first = next(iter(inspect.signature(test).parameters))
        columns = {first: columns}
    if not isinstance(frame, dd.DataFrame):
        frame = dd.from_pandas(frame, npartitions=max(1, sum(c.nthreads().values())))
    if split is not None:
        s = frame[split]
        if isinstance(s.dtype, pd.CategoricalDtype) and s.cat.known:
            levels = list(s.cat.categories)
        else:
            levels = sorted(s.drop_duplicates().compute())
        if len(levels) != 2:
            raise ValueError("groups: the split column %r has %d values, where 2 are needed"
                             % (split, len(levels)))
        split = (split, tuple(levels))
    plan = (dict(columns or {}), split, None if table is None else (table[0], table[1], counts))
    ref = batch.reference(test) or test
    sort_index = bool(frame.known_divisions)
    shuffled = frame.shuffle(on=keys[0] if len(keys) == 1 else keys)
    meta = _meta(fields, keys=keys, index=len(keys) == 1)
    return shuffled.map_partitions(_groups_part, ref, tuple(keys), plan, nan_policy, params, fields,
                                   sort_index, meta=meta)
