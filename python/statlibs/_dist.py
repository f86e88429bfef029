"""Distribution functions behind the package's p-values and confidence limits.

They are the suite's own routines, exported by the statlibs_support library
(one call per array, element by element), so that the package needs nothing
beyond numpy. Each function takes scalars or array-likes, broadcasts its
arguments as numpy does, and returns a float for scalar input and an array of
floats otherwise.

>>> round(norm_sf(1.959963984540054), 12)
0.025
>>> float(chi2_sf(3.841458820694124, 1)) # doctest: +ELLIPSIS
0.0500000...
"""
import ctypes

import numpy as np

from . import _core

LIBRARY = "statlibs_support"

_P = ctypes.POINTER(ctypes.c_double)


def _export(name, inputs):
    """The export `name`, typed as (inputs pointers, int n, double* out)."""
    fn = getattr(_core.library(LIBRARY), name)
    if fn.restype is not None:
        fn.restype = None
        fn.argtypes = [_P] * inputs + [ctypes.c_int, _P]
    return fn


def _apply(name, *args):
    """out = name(args...) element by element over the broadcast arguments."""
    scalar = all(np.ndim(a) == 0 for a in args)
    arrays = np.broadcast_arrays(*[np.asarray(a, dtype=np.float64) for a in args])
    shape = arrays[0].shape
    flat = [np.ascontiguousarray(a, dtype=np.float64).ravel() for a in arrays]
    n = flat[0].size
    if n > _core.INT_MAX:
        raise ValueError("at most %d values at once" % _core.INT_MAX)
    out = np.empty(n, dtype=np.float64)
    if n:
        _export(name, len(args))(*[a.ctypes.data_as(_P) for a in flat], n, out.ctypes.data_as(_P))
    if scalar:
        return float(out[0])
    return out.reshape(shape)


def norm_cdf(z):
    """P(Z <= z) for the standard normal distribution."""
    return _apply("NormalLowerTails", z)


def norm_sf(z):
    """P(Z > z) for the standard normal distribution, accurate in the far tail."""
    return _apply("NormalUpperTails", z)


def norm_ppf(p):
    """The z with P(Z <= z) = p (the standard normal quantile)."""
    return _apply("NormalQuantiles", p)


def chi2_sf(x, df):
    """P(X > x) for the chi-square distribution with df degrees of freedom."""
    return _apply("ChiSquareUpperTails", x, df)


def t_cdf(t, df):
    """P(T <= t) for Student's t distribution with df degrees of freedom."""
    return _apply("StudentLowerTails", t, df)


def t_sf(t, df):
    """P(T > t) for Student's t distribution with df degrees of freedom."""
    return _apply("StudentUpperTails", t, df)


def f_sf(x, dfn, dfd):
    """P(F > x) for the F distribution with dfn and dfd degrees of freedom."""
    return _apply("FisherUpperTails", x, dfn, dfd)
