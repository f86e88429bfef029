"""Runs calls of the Python package (over the native libraries) for
peer.test.mjs: reads [[library, function, args, kwargs], ...] as JSON on
standard input and writes one result a call, as JSON: {"value": ...} (a
named result as an object by field, arrays as nested lists, non-finite
numbers as the strings "nan", "inf", "-inf") or {"error": class name,
"partial": ...}."""
import json
import math
import sys

import numpy as np

import statlibs
from statlibs import bellshape, entropia, fitmodels, lifefit, proxmap, tallygrid  # noqa: F401


def plain(v):
    if isinstance(v, np.ndarray):
        return plain(v.tolist())
    if isinstance(v, (list, tuple)) and not hasattr(v, "_fields"):
        return [plain(x) for x in v]
    if hasattr(v, "_fields"):
        return {f: plain(getattr(v, f)) for f in v._fields}
    if isinstance(v, float) and not math.isfinite(v):
        return "nan" if math.isnan(v) else ("inf" if v > 0 else "-inf")
    if isinstance(v, (np.floating, np.integer)):
        return plain(v.item())
    return v


out = []
for library, function, args, kwargs in json.load(sys.stdin):
    try:
        out.append({"value": plain(getattr(getattr(statlibs, library), function)(*args, **kwargs))})
    except statlibs.StatlibsError as e:
        out.append({"error": type(e).__name__, "partial": plain(e.partial)})
json.dump(out, sys.stdout)
