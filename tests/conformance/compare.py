#!/usr/bin/env python3
"""Compares the conformance host's output from two builds value by value.

    compare.py [--platform windows|wasm|exact] <native-output> <other-output>
               <library-dir-with-exports.list...>

Each output line is "<export> <label> <value>"; the Windows output also holds
"frame <library> <export> calls=.. bytes=.. faults=.." lines from the
calling-convention probe. The comparison fails when
  - the two outputs do not list the same values in the same order,
  - two values differ in any bit of the double (NaN matches NaN of either
    sign; integers and infinities must be equal),
  - an export of the lists has no value, or (Windows) no frame record, or a
    frame record shows a fault.
The platform "windows" (the default) compares the 32-bit DLLs under Wine,
"wasm" the WebAssembly build under node, "exact" another native build (clang
with libc++); all three to the last bit.
"""
import math
import struct
import sys

# Per platform: the ulps allowed (none: every platform computes exp, log,
# sin, cos, atan, expm1, log1p and erfc with the kernel's own functions in
# SSE2 or WebAssembly double arithmetic, so every export gives the same bits)
# and whether frame records are required.
PLATFORMS = {
    "windows": {"ulps": 0, "frames": True},
    "wasm": {"ulps": 0, "frames": False},
    "exact": {"ulps": 0, "frames": False},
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
    if len(native) != len(windows):
        print(f"the outputs differ in length: {len(native)} and {len(windows)} values")
        failures += 1
    worst = {}
    for n, w in zip(native, windows):
        if n[:2] != w[:2]:
            print(f"out of step: {' '.join(n[:2])} against {' '.join(w[:2])}")
            return 1
        agrees, d = same(n[2], w[2], rules["ulps"])
        if d:
            worst[n[0]] = max(worst.get(n[0], 0), d)
        if not agrees:
            print(f"{n[0]} {n[1]}: native {n[2]}, {platform} {w[2]}" + (f" ({d} ulps)" if d else ""))
            failures += 1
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
