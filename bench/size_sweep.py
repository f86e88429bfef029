"""Size sweeps: one workload timed at several sizes beside its peer.

A sweep module (bench/sweep_<family>.py) defines SWEEPS, a list of Sweep
objects; bench/compare_sizes.py runs every module's sweeps, or one module
runs its own through main(SWEEPS). For each size the sweep prints the
project's and the peer's seconds per call, their ratio (project / peer,
lower is better) beside the target, and between neighbouring sizes the
growth exponent log(t2/t1)/log(n2/n1) of each beside the method's natural
exponent.

    /usr/bin/python3 bench/compare_sizes.py                 # every sweep at its sizes
    /usr/bin/python3 bench/compare_sizes.py --only Cox --sizes 1e5,1e6
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_timing  # noqa: E402


class Sweep:
    """`time(n)` returns (project seconds, peer seconds or None) at size n;
    `natural` is the method's growth exponent in n; `target` the largest
    acceptable ratio project / peer (None: no peer target) and
    `exponent_target` the largest acceptable growth exponent (None: none)."""

    def __init__(self, name, sizes, time, peer_name, natural, target=None, exponent_target=None,
                 size_name="n"):
        self.name = name
        self.sizes = list(sizes)
        self.time = time
        self.peer_name = peer_name
        self.natural = natural
        self.target = target
        self.exponent_target = exponent_target
        self.size_name = size_name


def _growth(a, b):
    (n1, t1), (n2, t2) = a, b
    if not t1 or not t2 or t1 <= 0 or t2 <= 0:
        return float("nan")
    return math.log(t2 / t1) / math.log(n2 / n1)


def run(sweep, sizes=None, out=sys.stdout):
    """Times one sweep; returns True when every ratio and exponent meets its target."""
    sizes = sizes or sweep.sizes
    out.write("\n%s (peer: %s; natural exponent %.2f)\n" % (sweep.name, sweep.peer_name, sweep.natural))
    out.write("%12s %12s %12s %8s %8s %8s %8s\n" % (sweep.size_name, "project s", "peer s", "ratio",
                                                    "target", "exp", "peer exp"))
    ok = True
    rows = []
    for n in sizes:
        project, peer = sweep.time(int(n))
        ratio = project / peer if peer else float("nan")
        rows.append((int(n), project, peer))
        growth = peer_growth = ""
        if len(rows) > 1:
            g = _growth((rows[-2][0], rows[-2][1]), (rows[-1][0], rows[-1][1]))
            growth = "%.2f" % g
            if sweep.exponent_target is not None and g > sweep.exponent_target:
                ok = False
                growth += "!"
            if peer and rows[-2][2]:
                peer_growth = "%.2f" % _growth((rows[-2][0], rows[-2][2]), (rows[-1][0], rows[-1][2]))
        flag = ""
        if sweep.target is not None and peer and ratio > sweep.target:
            ok = False
            flag = "!"
        out.write("%12d %12.4g %12s %8s %8s %8s %8s\n" % (
            int(n), project, "%.4g" % peer if peer else "-", ("%.3f" % ratio + flag) if peer else "-",
            "%.2f" % sweep.target if sweep.target is not None else "-", growth, peer_growth))
        out.flush()
    return ok


def main(sweeps, argv=None):
    parser = argparse.ArgumentParser(description="Size sweeps of the suite's exports against their peers")
    parser.add_argument("--lib-dir", default=peer_timing.OPTIONS["lib_dir"])
    parser.add_argument("--only", default="", help="run only sweeps whose name contains this")
    parser.add_argument("--sizes", default="", help="comma-separated sizes in place of each sweep's own")
    parser.add_argument("--quick", action="store_true", help="one short batch per timing")
    args = parser.parse_args(argv)
    peer_timing.OPTIONS["lib_dir"] = args.lib_dir
    peer_timing.OPTIONS["quick"] = args.quick
    sizes = [int(float(s)) for s in args.sizes.split(",") if s] or None
    ok = True
    for sweep in sweeps:
        if args.only and args.only not in sweep.name:
            continue
        ok = run(sweep, sizes) and ok
    print("\nevery target met" if ok else "\nsome target missed (marked !)")
    return 0 if ok else 1
