"""Runs the size sweeps of every bench/sweep_<family>.py module (see
size_sweep.py for what each prints)."""

import glob
import importlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import size_sweep  # noqa: E402

if __name__ == "__main__":
    sweeps = []
    for path in sorted(glob.glob(os.path.join(HERE, "sweep_*.py"))):
        sweeps += importlib.import_module(os.path.basename(path)[:-3]).SWEEPS
    sys.exit(size_sweep.main(sweeps))
