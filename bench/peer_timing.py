"""Timing helpers shared by the peer comparison scripts of this folder.

OPTIONS holds the folder of the built libraries and the quick flag; the
script that runs sets them, and every workload module that imports this one
sees the same values. Data go once to raw little-endian files, which the
peers (SciPy in Debian's Python, R through Rscript) read in processes of
their own.
"""

import ctypes
import os
import subprocess
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PEER_PYTHON = "/usr/bin/python3"

OPTIONS = {"lib_dir": os.path.join(ROOT, "build", "release", "lib"), "quick": False}
_tmp = tempfile.mkdtemp(prefix="compare_peers_")


def library(name):
    """The suite's shared library `name` (e.g. 'bellshape'), loaded once."""
    cache = OPTIONS.setdefault("libs", {})
    if name not in cache:
        path = os.path.join(OPTIONS["lib_dir"], "lib%s.so" % name)
        cache[name] = ctypes.CDLL(path)
    return cache[name]


def best_seconds(call):
    """Seconds per call of call(): best over a few batches of repeated calls."""
    min_batch_seconds, batches = _budget()
    call()  # warm up (page faults, lazy binding)
    start = time.perf_counter()
    call()
    once = max(time.perf_counter() - start, 1e-7)
    repeats = max(1, int(min_batch_seconds / once))
    best = float("inf")
    for _ in range(batches):
        start = time.perf_counter()
        for _ in range(repeats):
            call()
        best = min(best, (time.perf_counter() - start) / repeats)
    return best


def data_file(key, values):
    """Writes float64 values to a raw little-endian file once; returns its path."""
    path = os.path.join(_tmp, key + ".f64")
    if not os.path.exists(path):
        np.ascontiguousarray(values, dtype="<f8").tofile(path)
    return path


def _budget():
    return (0.05, 1) if OPTIONS["quick"] else (0.2, 3)


def scipy_seconds(setup, statement, path):
    """Times `statement` in Debian's Python with x = the values in `path`."""
    batch, batches = _budget()
    code = "\n".join([
        "import time, numpy as np, scipy.stats as st",
        "x = np.fromfile(%r, dtype='<f8')" % path,
        setup,
        "f = lambda: (%s)" % statement,
        "f(); t = time.perf_counter(); f(); once = max(time.perf_counter() - t, 1e-7)",
        "r = max(1, int(%r / once)); best = float('inf')" % batch,
        "for _ in range(%d):" % batches,
        "    t = time.perf_counter()",
        "    for _ in range(r): f()",
        "    best = min(best, (time.perf_counter() - t) / r)",
        "print(best)",
    ])
    out = subprocess.run([PEER_PYTHON, "-c", code], check=True, capture_output=True, text=True)
    return float(out.stdout.split()[-1])


def r_seconds(setup, expression, path, n):
    """Times `expression` in R with x = the n values in `path`."""
    batch, batches = _budget()
    code = "\n".join([
        "for (p in c('nortest', 'MASS')) if (requireNamespace(p, quietly = TRUE))",
        "  suppressMessages(library(p, character.only = TRUE))",
        "x <- readBin(%r, 'double', %d, size = 8, endian = 'little')" % (path, n),
        setup,
        "f <- function() %s" % expression,
        "invisible(f()); t <- proc.time()[['elapsed']]; invisible(f())",
        "once <- max(proc.time()[['elapsed']] - t, 1e-3)",
        "r <- max(1, floor(%r / once)); best <- Inf" % batch,
        "for (b in 1:%d) {" % batches,
        "  t <- proc.time()[['elapsed']]",
        "  for (i in 1:r) invisible(f())",
        "  best <- min(best, (proc.time()[['elapsed']] - t) / r)",
        "}",
        "cat(best, '\\n')",
    ])
    out = subprocess.run(["Rscript", "-e", code], check=True, capture_output=True, text=True)
    return float(out.stdout.split()[-1])
