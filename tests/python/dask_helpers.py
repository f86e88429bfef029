"""Functions the Dask tests send to worker processes, which import them from
here (tests/python is on the workers' path as on the test process's)."""
import time

from statlibs import bellshape


def slow_shapiro_wilk(data):
    """Shapiro-Wilk as the package computes it, slowed down so that a run
    lasts long enough for a worker to be killed in the middle of it."""
    time.sleep(0.02)
    return bellshape.shapiro_wilk(data)
