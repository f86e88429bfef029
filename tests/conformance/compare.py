#!/usr/bin/env python3
"""Compares the conformance host's output from two builds value by value.

    compare.py [--platform windows|wasm|exact] <native-output> <other-output>
               <library-dir-with-exports.list...>

Each output line is "<export> <label> <value>"; the Windows output also holds
"frame <library> <export> calls=.. bytes=.. faults=.." lines from the
calling-convention probe. The comparison fails when
  - the two outputs do not list the same values in the same order,
  - two doubles are more than the platform's allowance apart (MAX_ULPS units
    in the last place, or the entry of ALLOWANCES for the export, with the
    reason; NaN matches NaN of either sign; integers and infinities must be
    equal),
  - an export of the lists has no value, or (Windows) no frame record, or a
    frame record shows a fault.
The platform "windows" (the default) compares the 32-bit DLLs under Wine,
"wasm" the WebAssembly build under node, "exact" another native build (clang
with libc++) to the last bit.
"""
import math
import struct
import sys

MAX_ULPS = 4

# The procedures' own arithmetic is SSE2 double on both platforms, but exp,
# log, sin, cos and atan come from each platform's runtime (glibc on Linux;
# MinGW-w64's x87 routines and msvcrt.dll's atan on Windows), which differ in
# the last bit for some arguments (measured under Wine: atan for about 3 %,
# the others for about 0.1 % of arguments). Single evaluations stay within
# MAX_ULPS. Exports whose values may drift further, with the reason: Kruskal
# repeats a classical scaling whose Jacobi rotations take atan, sin and cos,
# and sixty descent steps carry their last-bit differences into the last bits
# of the stresses and coordinates.
ALLOWED_ULPS = {"Kruskal": 16}


class NullSpaceScaling:
    """Allowance for a classical scaling's output (Torgerson, Kruskal) across
    mathematical libraries. A configuration of rank r < n has n - r
    eigenvalues that are zero up to rounding, and their eigenvectors span a
    degenerate eigenspace in which any orthonormal basis is a solution: the
    Jacobi rotations (atan, sin, cos of the runtime) pick one basis on one
    platform and another elsewhere. So eigenvalues are compared within
    `ulps` units of the last place of the largest eigenvalue, the coordinate
    columns of eigenvalues at most NULL times the largest are not compared,
    and the other coordinate columns, points and stresses are compared within
    `ulps` units of the last place of the largest magnitude of their column
    (a component much smaller than its column carries its column's rounding).
    """
    NULL = 1e-9

    def __init__(self, ulps):
        self.ulps = ulps

    def failures(self, block):
        """Labels of the block {label: [(native, other)]} outside the allowance."""
        bad = []
        for label, pairs in block.items():
            if "eigenvalues" in label or "coordinates" in label:
                continue
            self._within(label, pairs, len(pairs), bad)
        for label, pairs in block.items():
            if "eigenvalues" not in label:
                continue
            values = [float(a) for a, _ in pairs]
            largest = max((abs(v) for v in values if math.isfinite(v)), default=0.0)
            self._within(label, pairs, len(pairs), bad)
            coordinates = block.get(label.replace("eigenvalues", "coordinates"), [])
            n = len(pairs)
            for k in range(n):
                if abs(values[k]) <= self.NULL * largest:
                    continue
                self._within(f"{label.replace('eigenvalues', 'coordinates')} column {k}",
                             coordinates[k * n:(k + 1) * n], n, bad)
        return bad

    def _within(self, label, pairs, n, bad):
        for start in range(0, len(pairs), n):
            chunk = pairs[start:start + n]
            numbers = [float(a) for a, _ in chunk if _number(a) and math.isfinite(float(a))]
            scale = max((abs(v) for v in numbers), default=0.0)
            limit = self.ulps * math.ulp(scale) if scale > 0 else 0.0
            for a, b in chunk:
                if a == b:
                    continue
                if not (_number(a) and _number(b)):
                    bad.append(f"{label}: {a} against {b}")
                    continue
                x, y = float(a), float(b)
                if math.isnan(x) and math.isnan(y):
                    continue
                if not (math.isfinite(x) and math.isfinite(y)) or abs(x - y) > limit:
                    bad.append(f"{label}: {a} against {b} (allowed {limit:.3g})")


def _number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


# Per platform: the ulps allowed for every export, the exports with their own
# allowance (a number of ulps or a rule with a failures(block) method), and
# whether frame records are required.
#
# WebAssembly: emscripten's mathematical library is musl's, whose sin, cos,
# atan, erf and erfc differ from glibc's in the last bit for 2-4 % of
# arguments; on the conformance inputs every export but the scalings gives
# the native bits. Kruskal repeats a classical scaling per descent step, and
# the case of rank 3 among seven points has four eigenvalues that are zero
# up to rounding (see NullSpaceScaling).
PLATFORMS = {
    "windows": {"ulps": MAX_ULPS, "exports": ALLOWED_ULPS, "frames": True},
    "wasm": {"ulps": MAX_ULPS, "frames": False,
             "exports": {"Kruskal": NullSpaceScaling(16), "Torgerson": NullSpaceScaling(16)}},
    "exact": {"ulps": 0, "exports": {}, "frames": False},
}


def ordered(x):
    """Maps a double to an integer so that adjacent doubles differ by one."""
    bits = struct.unpack("<q", struct.pack("<d", x))[0]
    return bits if bits >= 0 else -(bits & 0x7FFFFFFFFFFFFFFF)


def ulps(a, b):
    return abs(ordered(a) - ordered(b))


def read(path):
    values, frames = [], {}
    with open(path, encoding="ascii") as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "frame":
                record = dict(item.split("=") for item in fields[3:])
                frames[fields[2]] = {k: int(v) for k, v in record.items()}
                continue
            if len(fields) != 3:
                raise SystemExit(f"{path}: malformed line: {line.rstrip()}")
            values.append(tuple(fields))
    return values, frames


def listed_exports(dirs):
    names = []
    for d in dirs:
        with open(f"{d}/exports.list", encoding="ascii") as f:
            for line in f:
                line = line.split("#")[0].split()
                if line:
                    names.append(line[0])
    return names


def same(a, b, limit):
    """(agrees, ulps apart or None) of two printed values."""
    if a == b:
        return True, 0
    try:
        x, y = float(a), float(b)
    except ValueError:
        return False, None
    if math.isnan(x) or math.isnan(y):
        return math.isnan(x) and math.isnan(y), None
    if math.isinf(x) or math.isinf(y):
        return False, None
    d = ulps(x, y)
    return d <= limit, d


def main(argv):
    argv = list(argv)
    platform = "windows"
    if len(argv) > 2 and argv[1] == "--platform":
        platform = argv[2]
        del argv[1:3]
    rules = PLATFORMS[platform]
    native, _ = read(argv[1])
    windows, frames = read(argv[2])
    exports = listed_exports(argv[3:])
    failures = 0
    blocks = {}
    if len(native) != len(windows):
        print(f"the outputs differ in length: {len(native)} and {len(windows)} values")
        failures += 1
    worst = {}
    for n, w in zip(native, windows):
        if n[:2] != w[:2]:
            print(f"out of step: {' '.join(n[:2])} against {' '.join(w[:2])}")
            return 1
        allowance = rules["exports"].get(n[0], rules["ulps"])
        if not isinstance(allowance, int):
            label = n[1].split("[")[0]
            blocks.setdefault(n[0], {}).setdefault(label, []).append((n[2], w[2]))
            continue
        agrees, d = same(n[2], w[2], allowance)
        if d:
            worst[n[0]] = max(worst.get(n[0], 0), d)
        if not agrees:
            print(f"{n[0]} {n[1]}: native {n[2]}, {platform} {w[2]}" + (f" ({d} ulps)" if d else ""))
            failures += 1
    for name, block in blocks.items():
        bad = rules["exports"][name].failures(block)
        for line in bad:
            print(f"{name} {line}")
        failures += len(bad)
        if not bad:
            print(f"{name}: within its allowance")
    seen = {v[0] for v in native}
    for name in exports:
        if name not in seen:
            print(f"{name}: no value in the output")
            failures += 1
        frame = frames.get(name)
        if not rules["frames"]:
            continue
        if frame is None or frame.get("calls", 0) == 0:
            print(f"{name}: not called through the frame probe")
            failures += 1
        elif frame.get("faults", 1) != 0:
            print(f"{name}: {frame['faults']} calls broke the calling convention")
            failures += 1
    for name, d in sorted(worst.items()):
        print(f"{name}: values up to {d} ulps apart")
    print(f"conformance comparison: {len(native)} values, {len(exports)} exports, {failures} failures")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
