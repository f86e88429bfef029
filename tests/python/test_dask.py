"""statlibs.dask on a LocalCluster of two worker processes: results equal,
bit for bit, to the serial loop of single calls; failed samples and groups
reported by index or key with the others' results kept; a worker killed in
the middle of a run, the run completing on the remaining workers."""
import os
import signal
import time

import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest
from distributed import Client, LocalCluster

import dask_helpers
import statlibs.dask as sdask
from statlibs import batch, bellshape, lifefit, tallygrid

RNG = np.random.default_rng(7)
X = np.round(RNG.normal(10.0, 2.0, size=(300, 40)), 2)
X[17, 5] = np.nan
X[230, 0] = np.nan

N = 240
FRAME = pd.DataFrame({
    "centre": RNG.choice(["north", "south", "east", "west", "tiny"], N, p=[.3, .3, .2, .19, .01]),
    "arm": RNG.integers(0, 2, N),
    "time": np.round(RNG.exponential(12.0, N), 1),
    "died": RNG.integers(0, 2, N).astype(float),
    "brand": RNG.choice(["a", "b", "c"], N),
    "region": RNG.choice(["x", "y"], N),
})


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.int64)


@pytest.fixture(scope="module")
def cluster():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as c:
        yield c
        sdask.close()


def test_without_a_scheduler_a_local_cluster_of_processes_is_started():
    c = sdask.client(n_workers=1, threads_per_worker=1)
    try:
        assert isinstance(c.cluster, LocalCluster)
        assert len(c.scheduler_info()["workers"]) == 1
        pids = c.run(os.getpid)
        assert os.getpid() not in pids.values()
        assert sdask.client() is c   # kept for later calls
    finally:
        sdask.close()
    assert c.status == "closed"


def test_rows_equal_the_serial_loop_and_name_failed_samples(cluster):
    x = da.from_array(X, chunks=(64, 16))   # blocks split the samples too
    out = sdask.rows(bellshape.shapiro_wilk, x, nan_policy="raise",
                     scheduler=cluster.scheduler_address)
    assert isinstance(out, dd.DataFrame)
    got = out.compute(timeout=60)
    fields = batch.fields_of(bellshape.shapiro_wilk)
    assert list(got.columns) == list(fields) + ["error"]
    assert list(got.index) == list(range(len(X)))
    for i, row in enumerate(X):
        try:
            single = bellshape.shapiro_wilk(row, nan_policy="raise")
        except ValueError as e:
            assert got.error[i] == str(e) and np.isnan(got.statistic[i]), i
            continue
        assert got.error[i] is None
        assert np.array_equal(bits(got.loc[i, list(fields)].to_numpy(dtype=float)), bits(single)), i
    assert list(got.index[got.error.notna()]) == [17, 230]
    # The same samples from this process's memory (sent in blocks), as columns.
    sent = sdask.rows(bellshape.shapiro_wilk, X.T.copy(), axis=0, nan_policy="raise",
                      scheduler=cluster.scheduler_address).compute(timeout=60)
    assert sent.equals(got)


def test_groups_equal_the_serial_loop_for_each_kind_of_test(cluster):
    frame = dd.from_pandas(FRAME, npartitions=3)
    address = cluster.scheduler_address
    runs = [
        (bellshape.shapiro_wilk, dict(columns="time"),
         lambda g: bellshape.shapiro_wilk(g.time.to_numpy())),
        (lifefit.gehan, dict(split="arm", columns={"times": "time", "status": "died"}),
         lambda g: lifefit.gehan(g.time[g.arm == 0].to_numpy(), g.died[g.arm == 0].to_numpy(),
                                 g.time[g.arm == 1].to_numpy(), g.died[g.arm == 1].to_numpy())),
        (tallygrid.chi_square, dict(table=("brand", "region")),
         lambda g: tallygrid.chi_square(pd.crosstab(g.brand, g.region).to_numpy(dtype=float))),
    ]
    for test, how, single in runs:
        got = sdask.groups(test, frame, "centre", scheduler=address, **how).compute(timeout=60)
        fields = batch.fields_of(test)
        assert sorted(got.index) == sorted(FRAME.centre.unique()), test.__name__
        for key, g in FRAME.groupby("centre"):
            try:
                expected = single(g)
            except ValueError as e:
                assert got.error[key] == str(e), (test.__name__, key)
                continue
            expected = expected if isinstance(expected, tuple) else (expected,)
            assert got.error[key] is None, (test.__name__, key)
            assert np.array_equal(bits(got.loc[key, list(fields)].to_numpy(dtype=float)),
                                  bits(expected)), (test.__name__, key)
    # The smallest centre has too few rows for a Shapiro-Wilk test.
    got = sdask.groups(bellshape.shapiro_wilk, frame, "centre", columns="time").compute(timeout=60)
    assert got.error["tiny"] is not None and "n = " in got.error["tiny"]


def test_product_limit_curves_give_one_row_per_event_time(cluster):
    # In time order, so that the rows reach each group sorted (the groups keep
    # the frame's order).
    ordered = FRAME[FRAME.centre != "tiny"].sort_values("time", kind="stable", ignore_index=True)
    frame = dd.from_pandas(ordered, npartitions=2, sort=False)
    got = sdask.groups(lifefit.survive, frame, "centre", columns={"times": "time", "status": "died"},
                       scheduler=cluster.scheduler_address).compute(timeout=60)
    for key, g in ordered.groupby("centre"):
        single = lifefit.survive(g.time.to_numpy(), g.died.to_numpy())
        curve = got.loc[[key]]
        assert len(curve) == len(single.event_times)
        for f in ("survival", "event_times", "std_error", "lower", "upper"):
            assert np.array_equal(bits(curve[f]), bits(getattr(single, f))), (key, f)


def test_a_worker_killed_in_the_middle_of_a_run(cluster):
    client = Client(cluster.scheduler_address, timeout=30)
    try:
        fields = batch.fields_of(bellshape.shapiro_wilk)
        x = da.from_array(X[:120], chunks=(6, -1))   # 20 tasks of 6 samples, 0.12 s each
        future = client.compute(sdask.rows(dask_helpers.slow_shapiro_wilk, x, fields=fields,
                                           scheduler=client))
        deadline = time.monotonic() + 30
        while not any(client.processing().values()) and time.monotonic() < deadline:
            time.sleep(0.02)
        time.sleep(0.3)
        busy = [w for w, tasks in client.processing().items() if tasks]
        assert busy and not future.done()
        os.kill(client.run(os.getpid, workers=[busy[0]])[busy[0]], signal.SIGKILL)
        got = future.result(timeout=90)
        assert len(got) == 120 and got.error.isna().all()
        for i in range(120):
            assert np.array_equal(bits(got.loc[i, list(fields)].to_numpy(dtype=float)),
                                  bits(bellshape.shapiro_wilk(X[i]))), i
    finally:
        client.close()
