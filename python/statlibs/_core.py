"""Machinery shared by the library modules: finding and loading the shared
libraries, turning Python arguments into the C calling frame and back, and
the exceptions that stand for status codes.

Each library module describes its exports once, as a table of `Export`
entries (argument kinds and sizes, outputs, statuses, documentation); the
functions users call are built from that table here.
"""
import ctypes
import glob
import inspect
import math
import os
import re
import sys
from collections import namedtuple

import numpy as np

INT_MAX = 2**31 - 1

# ---------------------------------------------------------------- exceptions


class StatlibsError(Exception):
    """A non-zero status from an export. `status` is the code, `export` the C
    name; `partial` holds the results the export left when they are
    meaningful for this status (otherwise None)."""

    def __init__(self, message, status=None, export=None, partial=None):
        super().__init__(message)
        self.status = status
        self.export = export
        self.partial = partial


class NoMemoryError(StatlibsError, MemoryError):
    """Status -1: a scratch allocation inside the export failed."""


class SingularMatrixError(StatlibsError):
    """Status -2: a matrix is singular or not positive definite."""


class ConvergenceError(StatlibsError):
    """Status -3: the iteration limit was reached without convergence."""


class FitWorseError(StatlibsError):
    """Status -4: the fit criterion got worse between iterations."""


class LibraryNotFoundError(OSError):
    """None of the places searched holds the shared library."""


STATUS_ERRORS = {
    -1: (NoMemoryError, "a scratch allocation failed"),
    -2: (SingularMatrixError, "a matrix is singular or not positive definite"),
    -3: (ConvergenceError, "the iteration limit was reached without convergence"),
    -4: (FitWorseError, "the fit criterion got worse between iterations"),
}

# ----------------------------------------------------------------- discovery

PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


def version():
    """The suite's version: written by the install (CMake or the wheel build)
    from the CMake project's version, read from the project file itself in
    the source tree."""
    try:
        from . import _installed
        return _installed.VERSION
    except (ImportError, AttributeError):
        pass
    try:
        with open(os.path.join(PACKAGE_DIR, "..", "..", "CMakeLists.txt"), encoding="utf-8") as f:
            m = re.search(r"project\(\s*statlibs\s+VERSION\s+([0-9.]+)", f.read())
        return m.group(1) if m else "unknown"
    except OSError:
        return "unknown"


def library_file_name(name):
    if sys.platform == "win32":
        return name + ".dll"
    if sys.platform == "darwin":
        return "lib%s.dylib" % name
    return "lib%s.so" % name


def search_directories():
    """The directories searched for the shared libraries, in order, each with
    a note of why it is searched."""
    dirs = []
    for d in os.environ.get("STATLIBS_LIBRARY_PATH", "").split(os.pathsep):
        if d:
            dirs.append((d, "STATLIBS_LIBRARY_PATH"))
    # Installed: the package lies in <prefix>/<python dir>/statlibs; the
    # install writes the way from there to <prefix>/<libdir>.
    # Installed (by CMake or from a wheel): the install writes the way from
    # the package to the library directory (<prefix>/<libdir>, or the
    # wheel's statlibs/lib).
    try:
        from . import _installed
        dirs.append((os.path.normpath(os.path.join(PACKAGE_DIR, _installed.LIBRARY_DIR)),
                     "installed"))
        return dirs
    except ImportError:
        pass
    # Source tree: python/statlibs next to build/release/lib. Only the release
    # build: the sanitizer builds (sanitize, tsan, fuzz) cannot be loaded
    # without their runtimes preloaded.
    build = os.path.normpath(os.path.join(PACKAGE_DIR, "..", "..", "build"))
    dirs.append((os.path.join(build, "release", "lib"), "build tree"))
    return dirs


def load_library(name):
    """Loads lib<name> from the first directory of search_directories() that
    holds it, else through the system loader; raises LibraryNotFoundError
    naming every place it looked."""
    file_name = library_file_name(name)
    loader = ctypes.CDLL
    if sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4:
        loader = ctypes.WinDLL  # stdcall exports on 32-bit Windows
    looked = []
    for d, why in search_directories():
        # Windows keeps DLLs with the programs, in bin/ beside lib/.
        for place in ([d, os.path.join(d, "..", "bin")] if sys.platform == "win32" else [d]):
            path = os.path.normpath(os.path.join(place, file_name))
            looked.append("%s (%s)" % (path, why))
            if os.path.isfile(path):
                return loader(path)
            # A wheel holds each library once, under its soname (lib<name>.so.1).
            versioned = sorted(glob.glob(glob.escape(path) + ".[0-9]*"))
            if versioned:
                return loader(versioned[0])
    try:
        return loader(file_name)
    except OSError:
        looked.append("%s (system library path)" % file_name)
    raise LibraryNotFoundError(
        "cannot find the %s library; looked for %s; set STATLIBS_LIBRARY_PATH to the "
        "directory holding %s" % (name, ", ".join(looked), file_name))


_libraries = {}


def library(name):
    if name not in _libraries:
        _libraries[name] = load_library(name)
    return _libraries[name]


# ------------------------------------------------------------ argument kinds

class Arg:
    """One C parameter. `c` is its C name, `py` its Python name (None when it
    is not a Python parameter), `doc` a line for the docstring."""
    ctype = None
    c_decl = None   # the parameter's C type as the header spells it
    is_input = False
    is_output = False

    def __init__(self, c, py=None, doc=""):
        self.c = c
        self.py = py
        self.doc = doc


def _dims(shape, counts):
    return tuple(d if isinstance(d, int) else d(counts) if callable(d) else counts[d] for d in shape)


def dim_name(d):
    return getattr(d, "label", d) if callable(d) else str(d)


class Derived:
    """A dimension computed from counts already known, e.g. p + 1."""

    def __init__(self, label, f):
        self.label = label
        self.f = f

    def __call__(self, counts):
        return self.f(counts)


class Array(Arg):
    """A caller-owned input array of doubles. `shape` names the counts (or
    gives integers) of its dimensions, e.g. ("n",) or ("R", "C"); `order` is
    "F" for column-major (element (i, j) at i + j*rows) or "C" for row-major
    (element (i, j) at i*cols + j). A count first met here is taken from the
    array; met again, it must agree."""
    ctype = ctypes.POINTER(ctypes.c_double)
    c_decl = "const double*"
    is_input = True

    def __init__(self, c, shape, order="F", py=None, doc=""):
        super().__init__(c, py or snake(c), doc)
        self.shape = shape
        self.order = order


class InOutArray(Array):
    """An array the export reads and rewrites in place: the caller's data are
    copied, and the rewritten copy is returned as an output."""
    c_decl = "double*"
    is_output = True


class IntArray(Array):
    """A caller-owned input array of 32-bit ints (whole numbers required)."""
    ctype = ctypes.POINTER(ctypes.c_int)
    c_decl = "const int*"


class InOutInt(Arg):
    """An int the export reads on entry (a Python parameter `py`) and
    rewrites (the output field `out`)."""
    ctype = ctypes.POINTER(ctypes.c_int)
    c_decl = "int*"
    is_input = True
    is_output = True

    def __init__(self, c, py, out, default=inspect.Parameter.empty, min=-INT_MAX - 1, max=INT_MAX,
                 doc=""):
        super().__init__(c, py, doc)
        self.out = out
        self.default = default
        self.min = min
        self.max = max


class Count(Arg):
    """An int that the Python caller does not pass: a size taken from an
    array's shape, checked against [min, max]."""
    ctype = ctypes.c_int
    c_decl = "int"

    def __init__(self, c, min=1, max=INT_MAX, doc=""):
        super().__init__(c, None, doc)
        self.min = min
        self.max = max


class Int(Arg):
    """An int parameter passed by keyword (or position)."""
    ctype = ctypes.c_int
    c_decl = "int"
    is_input = True

    def __init__(self, c, py=None, default=inspect.Parameter.empty, min=-INT_MAX - 1, max=INT_MAX,
                 doc=""):
        super().__init__(c, py or snake(c), doc)
        self.default = default
        self.min = min
        self.max = max


class Real(Arg):
    """A double parameter passed by keyword (or position)."""
    ctype = ctypes.c_double
    c_decl = "double"
    is_input = True

    def __init__(self, c, py=None, default=inspect.Parameter.empty, doc=""):
        super().__init__(c, py or snake(c), doc)
        self.default = default


class OutReal(Arg):
    """A double out-pointer; the result is NaN where the export leaves it
    unwritten."""
    ctype = ctypes.POINTER(ctypes.c_double)
    c_decl = "double*"
    is_output = True

    def __init__(self, c, py=None, doc=""):
        super().__init__(c, py or snake(c), doc)


class OutInt(Arg):
    """An int out-pointer."""
    ctype = ctypes.POINTER(ctypes.c_int)
    c_decl = "int*"
    is_output = True

    def __init__(self, c, py=None, doc=""):
        super().__init__(c, py or snake(c), doc)


class OutArray(Arg):
    """An output array of doubles, allocated here (filled with NaN, so that
    elements the export leaves unwritten read as NaN) with the given shape and
    layout."""
    ctype = ctypes.POINTER(ctypes.c_double)
    c_decl = "double*"
    is_output = True

    def __init__(self, c, shape, order="F", py=None, doc=""):
        super().__init__(c, py or snake(c), doc)
        self.shape = shape
        self.order = order


def snake(name):
    out = []
    for i, ch in enumerate(name):
        if ch.isupper() and i > 0 and (not name[i - 1].isupper() or
                                       (i + 1 < len(name) and name[i + 1].islower())):
            out.append("_")
        out.append(ch.lower())
    return "".join(out)


def python_name(c_name):
    """Python name of an export: snake_case, without a trailing "Test"."""
    base = c_name[:-4] if c_name.endswith("Test") and len(c_name) > 4 else c_name
    return snake(base)


# ------------------------------------------------------------------- exports

class Export:
    """One export: its C name, parameters (in C order), result kind
    ("double", "status" or "none") and the Python name of the returned
    double. `summary` says what it computes; `returns` documents each output
    field (probabilities with their tail); `partial` lists the non-zero
    statuses after which the outputs are meaningful (carried on the
    exception); `check(counts)` may return a message for count combinations
    the export cannot take, `validate(arrays)` one for array contents it
    cannot take; `finish(values, status, counts)` may trim outputs to their
    written part."""

    def __init__(self, c, args, kind, result=None, summary="", returns=None, notes="",
                 partial=(), statuses=(-1,), check=None, validate=None, finish=None, py=None,
                 result_name=None, cli=None):
        self.c = c
        self.validate = validate
        self.statuses = tuple(statuses)
        self.py = py or python_name(c)
        self.args = args
        self.kind = kind
        self.result = result
        self.summary = summary
        self.returns = returns or {}
        self.notes = notes
        self.partial = tuple(partial)
        self.check = check
        self.finish = finish
        self.cli = cli
        fields = ([result] if kind == "double" else []) + [getattr(a, "out", a.py)
                                                           for a in args if a.is_output]
        self.fields = fields
        self.result_type = namedtuple(result_name or _camel(self.py) + "Result", fields) \
            if len(fields) > 1 else None

    @property
    def inputs(self):
        return [a for a in self.args if a.is_input]

    def signature(self):
        params = []
        for a in self.inputs:
            default = getattr(a, "default", inspect.Parameter.empty)
            params.append(inspect.Parameter(a.py, inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                            default=default))
        return inspect.Signature(params)


def _camel(snake_name):
    return "".join(part[:1].upper() + part[1:] for part in snake_name.split("_"))


def as_array(value, arg, export):
    """The caller's value as a float64 numpy array of the argument's rank."""
    try:
        a = np.asarray(value, dtype=np.float64)
    except (TypeError, ValueError):
        raise ValueError("%s: %s must be numbers" % (export.py, arg.py)) from None
    rank = len(arg.shape)
    if rank >= 2 and a.ndim != rank:
        raise ValueError("%s: %s must be a %d-D array (%s), not %d-D"
                         % (export.py, arg.py, rank, " x ".join(map(dim_name, arg.shape)), a.ndim))
    if rank == 1 and a.ndim != 1:
        if a.ndim == 0:
            raise ValueError("%s: %s must be a sequence of numbers, not a single number"
                             % (export.py, arg.py))
        raise ValueError("%s: %s must be 1-D, not %d-D" % (export.py, arg.py, a.ndim))
    return a


def prepare(export, bound):
    """Checks and converts the bound Python arguments; returns the C argument
    list, the output holders and the counts."""
    counts = {}
    arrays = {}
    for a in export.args:
        if isinstance(a, Array):
            x = as_array(bound[a.py], a, export)
            if isinstance(a, IntArray):
                if x.size and not (np.all(np.isfinite(x)) and np.all(x == np.round(x))
                                   and x.min() >= -INT_MAX - 1 and x.max() <= INT_MAX):
                    raise ValueError("%s: %s must hold 32-bit whole numbers" % (export.py, a.py))
            for dim, size in zip(a.shape, x.shape):
                if callable(dim):
                    try:
                        need = dim(counts)
                    except KeyError:
                        raise AssertionError("%s: %s is given before its counts" % (export.c, a.c))
                    if size != need:
                        raise ValueError("%s: %s has size %s where %s = %d is needed"
                                         % (export.py, a.py, " x ".join(map(str, x.shape)),
                                            dim_name(dim), need))
                elif isinstance(dim, int):
                    if size != dim:
                        raise ValueError("%s: %s has %d where %d is needed"
                                         % (export.py, a.py, size, dim))
                elif dim in counts:
                    if counts[dim] != size and a.shape.count(dim) > 1:
                        raise ValueError("%s: %s must be square, not %s"
                                         % (export.py, a.py, " x ".join(map(str, x.shape))))
                    if counts[dim] != size:
                        raise ValueError(
                            "%s: %s has size %s, which disagrees with %s = %d from an earlier argument"
                            % (export.py, a.py, " x ".join(map(str, x.shape)), dim, counts[dim]))
                else:
                    counts[dim] = size
            if x.size > INT_MAX:
                raise ValueError("%s: %s has %d elements; at most %d fit a 32-bit count"
                                 % (export.py, a.py, x.size, INT_MAX))
            if isinstance(a, IntArray):
                arrays[a.c] = np.require(x.astype(np.int32), np.int32, [a.order, "A"])
            elif isinstance(a, InOutArray):
                arrays[a.c] = np.array(x, dtype=np.float64, order=a.order, copy=True)
            else:
                arrays[a.c] = np.require(x, np.float64, [a.order, "A"])
        elif isinstance(a, (Int, InOutInt)):
            v = bound[a.py]
            if isinstance(v, (bool, np.bool_)) or not isinstance(v, (int, np.integer)):
                if isinstance(v, (float, np.floating)) and float(v).is_integer():
                    v = int(v)
                else:
                    raise ValueError("%s: %s must be an integer, not %r" % (export.py, a.py, v))
            v = int(v)
            if not a.min <= v <= a.max:
                raise ValueError("%s: %s = %d is outside [%d, %d]" % (export.py, a.py, v, a.min, a.max))
            counts[a.c] = v
        elif isinstance(a, Real):
            try:
                counts[a.c] = float(bound[a.py])
            except (TypeError, ValueError):
                raise ValueError("%s: %s must be a number, not %r"
                                 % (export.py, a.py, bound[a.py])) from None
    for a in export.args:
        if isinstance(a, Count):
            if a.c not in counts:
                raise AssertionError("%s: count %s is not given by any array" % (export.c, a.c))
            v = counts[a.c]
            if not a.min <= v <= a.max:
                limits = ("%d <= %s <= %d" % (a.min, a.c, a.max)) if a.max < INT_MAX \
                    else ("%s >= %d" % (a.c, a.min))
                raise ValueError("%s: %s = %d, but the export needs %s" % (export.py, a.c, v, limits))
    if export.check:
        problem = export.check(counts)
        if problem:
            raise ValueError("%s: %s" % (export.py, problem))
    if export.validate:
        problem = export.validate({a.py: arrays[a.c] for a in export.args if a.c in arrays})
        if problem:
            raise ValueError("%s: %s" % (export.py, problem))
    c_args = []
    outputs = []
    for a in export.args:
        if isinstance(a, Array):
            c_args.append(arrays[a.c].ctypes.data_as(a.ctype))
            if isinstance(a, InOutArray):
                outputs.append((a, arrays[a.c]))
        elif isinstance(a, OutArray):
            shape = _dims(a.shape, counts)
            size = 1
            for d in shape:
                size *= d
            if size > INT_MAX:
                raise ValueError("%s: output %s would need %d elements; at most %d fit a 32-bit count"
                                 % (export.py, a.py, size, INT_MAX))
            buf = np.full(shape, np.nan, dtype=np.float64, order=a.order)
            if buf.size == 0:
                buf = np.full(max(size, 1), np.nan)[:0].reshape(shape)
            c_args.append(buf.ctypes.data_as(a.ctype))
            outputs.append((a, buf))
        elif isinstance(a, OutReal):
            holder = ctypes.c_double(math.nan)
            c_args.append(ctypes.byref(holder))
            outputs.append((a, holder))
        elif isinstance(a, OutInt):
            holder = ctypes.c_int(0)
            c_args.append(ctypes.byref(holder))
            outputs.append((a, holder))
        elif isinstance(a, InOutInt):
            holder = ctypes.c_int(counts[a.c])
            c_args.append(ctypes.byref(holder))
            outputs.append((a, holder))
        else:
            c_args.append(a.ctype(counts[a.c]))
    return c_args, outputs, counts


def bind_function(library_name, export):
    """The Python function for one export."""
    sig = export.signature()
    restype = {"double": ctypes.c_double, "status": ctypes.c_int, "none": None}[export.kind]
    state = {}

    def c_function():
        if "f" not in state:
            lib = library(library_name)
            try:
                f = getattr(lib, export.c)
            except AttributeError:
                raise LibraryNotFoundError("%s does not export %s (a build older than this package?)"
                                           % (lib._name, export.c)) from None
            f.restype = restype
            f.argtypes = [a.ctype for a in export.args]
            state["f"] = f
        return state["f"]

    def call(*args, **kwargs):
        try:
            bound = sig.bind(*args, **kwargs)
        except TypeError as e:
            raise TypeError("%s: %s" % (export.py, e)) from None
        bound.apply_defaults()
        c_args, outputs, counts = prepare(export, bound.arguments)
        ret = c_function()(*c_args)
        values = []
        if export.kind == "double":
            values.append(float(ret))
        for a, holder in outputs:
            values.append(holder if isinstance(holder, np.ndarray) else holder.value)
        status = int(ret) if export.kind == "status" else 0
        if export.finish:
            values = export.finish(values, status, counts)
        result = export.result_type(*values) if export.result_type else (values[0] if values else None)
        if status != 0:
            cls, meaning = STATUS_ERRORS.get(status, (StatlibsError, "unknown status"))
            raise cls("%s returned status %d: %s" % (export.c, status, meaning), status=status,
                      export=export.c, partial=result if status in export.partial else None)
        return result

    call.__name__ = export.py
    call.__qualname__ = export.py
    call.__signature__ = sig
    call.__doc__ = docstring(export)
    call.export = export
    return call


def docstring(export):
    lines = [export.summary.strip(), ""]
    lines.append("Parameters")
    lines.append("----------")
    for a in export.inputs:
        default = getattr(a, "default", inspect.Parameter.empty)
        kind = {Array: "array_like", InOutArray: "array_like", IntArray: "array_like of int",
                Int: "int", InOutInt: "int", Real: "float"}[type(a)]
        if isinstance(a, Array):
            kind += " (%s)" % ", ".join(map(dim_name, a.shape))
        if default is not inspect.Parameter.empty:
            kind += ", default %r" % (default,)
        lines.append("%s : %s" % (a.py, kind))
        if a.doc:
            lines.append("    " + a.doc)
    lines.append("")
    lines.append("Returns")
    lines.append("-------")
    if export.result_type:
        lines.append("%s(%s)" % (export.result_type.__name__, ", ".join(export.fields)))
    for f in export.fields:
        lines.append("%s" % f)
        if f in export.returns:
            lines.append("    " + export.returns[f])
    if not export.fields:
        lines.append("None")
    statuses = []
    if export.kind == "status":
        statuses.append("Raises")
        statuses.append("------")
        for code in (-1, -2, -3, -4):
            if code in export.statuses or code in export.partial:
                cls, meaning = STATUS_ERRORS[code]
                carried = " (partial results on .partial)" if code in export.partial else ""
                statuses.append("%s\n    status %d: %s%s" % (cls.__name__, code, meaning, carried))
    statuses.append("ValueError\n    when an array has the wrong shape or a size the export cannot take.")
    if export.kind != "status":
        lines.append("")
        lines.append("Raises")
        lines.append("------")
    else:
        lines.append("")
    lines.extend(statuses)
    if export.notes:
        lines.append("")
        lines.append("Notes")
        lines.append("-----")
        lines.append(export.notes.strip())
    lines.append("")
    lines.append("C export: %s." % export.c)
    return "\n".join(lines)


def define(module_globals, library_name, exports):
    """Creates one function per export in the calling module and returns
    the table by Python name."""
    table = {}
    for e in exports:
        f = bind_function(library_name, e)
        f.__module__ = module_globals["__name__"]
        module_globals[e.py] = f
        if e.result_type:
            e.result_type.__module__ = module_globals["__name__"]
            module_globals[e.result_type.__name__] = e.result_type
        table[e.py] = e
    module_globals["EXPORTS"] = table
    module_globals["LIBRARY"] = library_name
    module_globals["__all__"] = sorted(table) + sorted(
        e.result_type.__name__ for e in exports if e.result_type)
    return table
