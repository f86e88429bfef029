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


def own(value, call):
    """The export's own fields and the p-value convention (pvalue, df): the
    JavaScript package's fields. The inference the Python package derives for
    regressions and the hazards fit is its own."""
    export = getattr(call, "export", None)
    if isinstance(value, dict) and export is not None:
        keep = set(export.own_fields) | {"pvalue", "df"}
        return {k: v for k, v in value.items() if k in keep}
    return value


out = []
for library, function, args, kwargs in json.load(sys.stdin):
    # The JavaScript package keeps the discriminant exports' own frame (group
    # sizes and row numbers); the Python package offers it as
    # fitmodels.EXPORT_FRAME beside its functions of labels.
    if library == "fitmodels" and function in fitmodels.EXPORT_FRAME:
        call = fitmodels.EXPORT_FRAME[function]
    else:
        call = getattr(getattr(statlibs, library), function)
    try:
        out.append({"value": own(plain(call(*args, **kwargs)), call)})
    except statlibs.StatlibsError as e:
        out.append({"error": type(e).__name__, "partial": own(plain(e.partial), call)})
json.dump(out, sys.stdout)
