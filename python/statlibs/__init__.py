"""Statistical procedures of the statlibs suite, called from Python.

One module per library: entropia (information indices), fitmodels
(regression and discriminant analysis), lifefit (survival analysis),
bellshape (tests of normality), tallygrid (contingency tables), proxmap
(multidimensional scaling). Arrays or any sequences in, named results out;
sizes are checked before anything reaches the C library, and non-zero
statuses raise the exceptions below.

The shared libraries are looked for where STATLIBS_LIBRARY_PATH points
(directories separated by os.pathsep), in the installed prefix (or the
wheel's statlibs/lib), in the source tree's build/release/lib and through
the system loader.
"""
import importlib

from ._core import (ConvergenceError, FitWorseError, LibraryNotFoundError, NoMemoryError,
                    SingularMatrixError, StatlibsError, search_directories, version)

__version__ = version()

LIBRARIES = ("entropia", "fitmodels", "lifefit", "bellshape", "tallygrid", "proxmap")

__all__ = ["ConvergenceError", "FitWorseError", "LibraryNotFoundError", "NoMemoryError",
           "SingularMatrixError", "StatlibsError", "search_directories", "LIBRARIES"] + list(LIBRARIES)


def __getattr__(name):
    if name in LIBRARIES:
        return importlib.import_module("." + name, __name__)
    raise AttributeError("module 'statlibs' has no attribute %r" % name)
