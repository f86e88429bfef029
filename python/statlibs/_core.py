"""Machinery shared by the library modules: finding and loading the shared
libraries, turning Python arguments into the C calling frame and back, and
the exceptions that stand for status codes.

Each library module describes its exports once, as a table of `Export`
entries (argument kinds and sizes, outputs, statuses, documentation); the
functions users call are built from that table here.
"""
import ctypes
import inspect
import math
import os
import sys
import time
from collections import namedtuple
from typing import Literal, Optional  # noqa: F401 (named by the annotations)

import numpy as np
from numpy.typing import ArrayLike  # noqa: F401

Alternative = Literal["two-sided", "less", "greater"]
NanPolicy = Literal["propagate", "raise", "omit"]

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
    try:
        from . import _installed
        dirs.append((os.path.normpath(os.path.join(PACKAGE_DIR, _installed.LIBRARY_DIR)),
                     "installed prefix"))
    except ImportError:
        pass
    # Source tree: python/statlibs next to build/<preset>/lib.
    build = os.path.normpath(os.path.join(PACKAGE_DIR, "..", "..", "build"))
    dirs.append((os.path.join(build, "release", "lib"), "build tree"))
    if os.path.isdir(build):
        for preset in sorted(os.listdir(build)):
            # Sanitizer builds cannot be loaded without their runtime preloaded.
            if preset not in ("release", "sanitize"):
                dirs.append((os.path.join(build, preset, "lib"), "build tree"))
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


# ------------------------------------------------------- derived results

ALTERNATIVES = ("two-sided", "less", "greater")
NAN_POLICIES = ("propagate", "raise", "omit")


class Call:
    """One call as the fields derived from its results see it: `values` the
    export's results by field name, `counts` the sizes and scalar arguments
    by C name, `arrays` the input arrays by Python name (after the NaN
    policy), `options` the keyword-only options (alternative, ...)."""

    def __init__(self, values, counts, arrays, options):
        self.values = values
        self.counts = counts
        self.arrays = arrays
        self.options = options


class Derivation:
    """Fields that the package computes from an export's results (p-values,
    degrees of freedom). `fields` names them and `docs` documents each;
    `parameters` are the keyword-only options it adds, as
    (name, default, annotation, doc); `describe` says in one sentence how the
    fields are formed. `compute(call)` returns {field: value}."""
    fields = ()
    parameters = ()
    docs = {}
    describe = ""

    def compute(self, call):
        raise NotImplementedError


def _opposite(p):
    return 1.0 - p


class Tail(Derivation):
    """How `pvalue` is formed from the export's `probability`.

    `form(probability, alternative, call)` returns the p-value; `describe`
    states the rule; `alternatives` maps each accepted alternative to what it
    means in terms of the data (None: the test has one rejection region and
    takes no `alternative`). The p-value is NaN wherever the probability is
    NaN and wherever `undefined(call)` is true."""
    fields = ("pvalue",)

    def __init__(self, form, describe, alternatives=None, default="two-sided", undefined=None):
        self.form = form
        self.describe = describe
        self.alternatives = dict(alternatives) if alternatives else None
        self.default = default
        self.undefined = undefined
        if self.alternatives:
            assert set(self.alternatives) == set(ALTERNATIVES) and default in ALTERNATIVES
            meanings = "\n".join("'%s': %s" % (k, self.alternatives[k]) for k in ALTERNATIVES)
            self.parameters = (("alternative", default, "Alternative",
                                "the alternative hypothesis, in terms of the data:\n" + meanings),)
            self.docs = {"pvalue": "p-value for the chosen alternative: " + describe}
        else:
            self.parameters = ()
            self.docs = {"pvalue": "p-value: " + describe}

    vectorized = True  # the rules below work elementwise on arrays of results

    def compute(self, call):
        p = call.values["probability"]
        scalar = np.ndim(p) == 0
        p = np.asarray(p, dtype=np.float64)
        bad = np.isnan(p)
        if self.undefined is not None:
            bad = bad | np.asarray(self.undefined(call), dtype=bool)
        if bad.all():  # nothing to form (and a NaN sample's sign is not asked for)
            v = np.full(p.shape, math.nan)
        else:
            with np.errstate(invalid="ignore"):
                v = np.asarray(self.form(p, call.options.get("alternative"), call), dtype=np.float64)
            v = np.where(bad, math.nan, v)
        return {"pvalue": float(v) if scalar else v}


def tail_is_probability(describe="the probability itself"):
    """The probability is already the p-value: the upper tail of a statistic
    that rejects when large, or the lower tail of one that rejects when
    small."""
    return Tail(lambda p, alternative, call: p, describe)


def tail_complement(describe="1 - probability, the upper tail of a statistic that rejects when large",
                    **kw):
    """The probability is the lower tail of a statistic that rejects when
    large: the p-value is its complement."""
    return Tail(lambda p, alternative, call: _opposite(p), describe, **kw)


def tail_symmetric(alternatives, default="two-sided", orient=None, undefined=None,
                   describe="from probability = F(z), the lower tail of z under a law symmetric about 0: "
                            "'two-sided' 2 min(probability, 1 - probability), 'less' probability, "
                            "'greater' 1 - probability"):
    """The probability is F(z), the lower tail of a statistic z whose null
    law is symmetric about 0 (normal, Student t). 'less' is the lower tail,
    'greater' the upper, 'two-sided' twice the smaller (at most 1).
    `orient(call)` returns -1 when z measures the data in the opposite sense
    to the alternatives' meanings (less and greater then exchange)."""
    def form(p, alternative, call):
        if orient is not None and orient(call) < 0:
            alternative = {"less": "greater", "greater": "less"}.get(alternative, alternative)
        if alternative == "less":
            return p
        if alternative == "greater":
            return _opposite(p)
        return np.minimum(1.0, 2.0 * np.minimum(p, _opposite(p)))
    return Tail(form, describe, alternatives, default, undefined)


def tail_folded(alternatives, sign, upper, default="two-sided", describe=""):
    """The probability is a tail of |z| for a statistic z with a law symmetric
    about 0: the upper tail 1 - F(|z|) when `upper`, else the lower tail
    F(|z|). `sign(call)` gives the sign of z (>= 0 counts as positive),
    positive meaning the sense of 'greater'. 'two-sided' is twice the upper
    tail of |z| (at most 1); the one-sided alternative that z's sign points to
    takes the upper tail of |z|, the other its complement."""
    def form(p, alternative, call):
        beyond = p if upper else _opposite(p)   # P(|Z| >= |z|) / 2
        within = _opposite(p) if upper else p   # P(Z <= |z|)
        if alternative == "two-sided":
            return np.minimum(1.0, 2.0 * beyond)
        positive = np.asarray(sign(call)) >= 0
        return np.where(positive == (alternative == "greater"), beyond, within)
    return Tail(form, describe, alternatives, default)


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
    written part.

    Fields computed here from the results follow the export's own:
    `derived` is a list of Derivation (a Tail for the p-value of a test).

    NaN policy: the data arrays are the double input arrays; each is read as
    observations along its first axis: "elements" (a 1-D sample), "rows"
    (a matrix with one observation per row) or "square" (an n x n matrix
    indexed by the observations on both axes: a NaN in row or column i
    drops observation i). The default is "elements" for 1-D arrays, "square"
    for 2-D arrays whose two counts are the same, "rows" for other 2-D
    arrays; arrays of higher rank are not data. `data` overrides it per
    Python name (None: not data). Arrays whose first counts agree hold the
    same observations, which `omit` drops together; `censored` names the
    (times, status) pairs of censored samples, which always go together.
    `omit(arrays)` may replace the dropping (return the new arrays); exports
    with arrays of group numbers cannot renumber them and refuse `omit`
    unless they give one.

    `axis=True` marks a one-sample function: its first array may be an N-D
    stack of samples along `axis`, called one sample at a time over
    `workers` threads. `examples` is the doctest text of the docstring.
    `relabel(values, labels)` puts the labels of pandas inputs on the
    results: `values` maps the export's own fields to their values, `labels`
    each pandas data argument to its (index, columns) after the NaN policy;
    it returns the values to use."""

    def __init__(self, c, args, kind, result=None, summary="", returns=None, notes="",
                 partial=(), statuses=(-1,), check=None, validate=None, finish=None, py=None,
                 result_name=None, cli=None, derived=(), data=None, censored=(), omit=None,
                 axis=False, examples="", relabel=None):
        self.c = c
        self.validate = validate
        self.statuses = tuple(statuses)
        self.py = py or python_name(c)
        self.args = args
        self.kind = kind
        self.result = result
        self.summary = summary
        self.returns = dict(returns or {})
        self.notes = notes
        self.partial = tuple(partial)
        self.check = check
        self.finish = finish
        self.cli = cli
        self.derived = list(derived)
        self.data = dict(data or {})
        self.censored = tuple(tuple(pair) for pair in censored)
        self.omit = omit
        self.axis = axis
        self.examples = examples
        self.relabel = relabel
        self.own_fields = ([result] if kind == "double" else []) + [getattr(a, "out", a.py)
                                                                    for a in args if a.is_output]
        fields = list(self.own_fields)
        for d in self.derived:
            fields.extend(d.fields)
            for f in d.fields:
                self.returns.setdefault(f, d.docs.get(f, ""))
        self.fields = fields
        self.result_type = namedtuple(result_name or _camel(self.py) + "Result", fields) \
            if len(fields) > 1 else None
        if axis:
            first = [a for a in args if isinstance(a, Array)]
            assert len(first) == 1 and len(first[0].shape) == 1, c
            assert all(isinstance(a, OutReal) for a in args if a.is_output), c
            self.axis_arg = first[0]

    @property
    def inputs(self):
        return [a for a in self.args if a.is_input]

    def arg(self, py):
        """The argument of Python name `py`."""
        return next(a for a in self.args if a.py == py)

    @property
    def tail(self):
        """The Tail among the derived fields, or None."""
        return next((d for d in self.derived if isinstance(d, Tail)), None)

    def how(self, a):
        """How array argument `a` holds observations ("elements", "rows",
        "square"), or None when it is not data."""
        if not isinstance(a, Array) or isinstance(a, IntArray):
            return None
        if a.py in self.data:
            return self.data[a.py]
        if len(a.shape) == 1:
            return "elements"
        if len(a.shape) == 2:
            return "square" if a.shape[0] == a.shape[1] and not isinstance(a.shape[0], int) else "rows"
        return None

    def data_arrays(self):
        return [a for a in self.args if self.how(a)]

    def observation_groups(self):
        """[[array argument, ...], ...]: the data arrays that hold the same
        observations (same first count, or a censored pair)."""
        groups = []
        by_key = {}
        pair_of = {}
        for pair in self.censored:
            for name in pair:
                pair_of[name] = pair
        for a in self.data_arrays():
            key = ("censored", pair_of[a.py]) if a.py in pair_of else ("count", dim_name(a.shape[0]))
            if key not in by_key:
                by_key[key] = []
                groups.append(by_key[key])
            by_key[key].append(a)
        return groups

    def options(self):
        """[(name, default, annotation, doc)] of the keyword-only options."""
        opts = []
        for d in self.derived:
            opts.extend(d.parameters)
        if self.data_arrays():
            opts.append(("nan_policy", "propagate", "NanPolicy", NAN_POLICY_DOC + _omit_doc(self)))
        if self.axis:
            opts.append(("axis", 0, "Optional[int]",
                         "axis of `%s` along which the samples lie, when it has more than one "
                         "dimension (each sample is tested on its own; the results have the other "
                         "axes' shape, indexed like a pandas input); None flattens it into one "
                         "sample" % self.axis_arg.py))
            opts.append(("workers", 1, "int",
                         "number of threads over which the samples are spread (-1: one per CPU); "
                         "the results do not depend on it. Each call hands the interpreter lock "
                         "back and forth, which threads gain on only when one call takes tens of "
                         "microseconds or more (long samples, the EDF and correlation tests): when "
                         "the first samples show calls shorter than 20 microseconds, the rest run "
                         "on the calling thread"))
        return opts

    def signature(self):
        params = []
        for a in self.inputs:
            default = getattr(a, "default", inspect.Parameter.empty)
            params.append(inspect.Parameter(a.py, inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                            default=default, annotation=_annotation(a)))
        for name, default, annotation, _ in self.options():
            params.append(inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=default,
                                            annotation=annotation))
        return inspect.Signature(params, return_annotation=self.return_annotation())

    def return_annotation(self):
        if self.result_type is not None:
            return self.result_type
        if not self.fields:
            return None
        if self.kind == "double":
            return float
        out = next(a for a in self.args if a.is_output)
        return {OutReal: float, OutInt: int, InOutInt: int}.get(type(out), np.ndarray)


NAN_POLICY_DOC = ("what a NaN in the data does: 'propagate' (default) returns NaN for the statistic and "
                  "the p-value (NaN for every result) without calling the export; 'raise' raises "
                  "ValueError; 'omit' leaves out ")


def _omit_doc(export):
    """What nan_policy='omit' leaves out, in the export's own terms."""
    if export.omit is None and any(isinstance(a, IntArray) for a in export.args):
        return "nothing: it is refused, the group rows cannot be renumbered"
    parts = []
    for group in export.observation_groups():
        names = [a.py for a in group]
        if len(group) > 1:
            parts.append("the observations where any of %s is NaN (%s together)"
                         % (", ".join(names), " with ".join(names)))
            continue
        a = group[0]
        how = export.how(a)
        if how == "elements":
            parts.append("the elements of %s that are NaN" % a.py)
        elif how == "rows":
            parts.append("the rows of %s holding NaN" % a.py)
        else:
            parts.append("row and column i of %s wherever row or column i holds NaN (a NaN at "
                         "(i, j) leaves out both i and j)" % a.py)
    return "; ".join(parts)


def _annotation(a):
    if isinstance(a, Array):
        return "ArrayLike"
    if isinstance(a, (Int, InOutInt)):
        return "int"
    if isinstance(a, Real):
        return "float"
    return inspect.Parameter.empty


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


def prepare(export, bound, contents=True):
    """Checks and converts the bound Python arguments; returns the C argument
    list, the output holders and the counts. `contents=False` skips the
    checks of the arrays' contents (for a call that will not take place)."""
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
    if contents and export.validate:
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


def _option_values(export, arguments):
    """Pops the keyword-only options from the bound arguments and checks
    them."""
    options = {}
    for name, _, _, _ in export.options():
        options[name] = arguments.pop(name)
    if "alternative" in options and options["alternative"] not in ALTERNATIVES:
        raise ValueError("%s: alternative must be one of %s, not %r"
                         % (export.py, ", ".join(map(repr, ALTERNATIVES)), options["alternative"]))
    if "nan_policy" in options and options["nan_policy"] not in NAN_POLICIES:
        raise ValueError("%s: nan_policy must be one of %s, not %r"
                         % (export.py, ", ".join(map(repr, NAN_POLICIES)), options["nan_policy"]))
    if "workers" in options:
        w = options["workers"]
        if isinstance(w, (bool, np.bool_)) or not isinstance(w, (int, np.integer)) or not (w >= 1 or w == -1):
            raise ValueError("%s: workers must be a positive integer or -1, not %r" % (export.py, w))
        options["workers"] = (os.cpu_count() or 1) if w == -1 else int(w)
    if "axis" in options:
        ax = options["axis"]
        if ax is not None and (isinstance(ax, (bool, np.bool_)) or not isinstance(ax, (int, np.integer))):
            raise ValueError("%s: axis must be an integer or None, not %r" % (export.py, ax))
    return options


def _has_nan(x):
    return x.dtype.kind == "f" and bool(np.isnan(x).any())


def _drop_observations(export, arrays):
    """(arrays, kept): the data arrays without the observations that hold
    NaN, and for each array shortened the mask of the observations kept;
    arrays of one group must agree in their number of observations
    (otherwise they are left for the size checks to report)."""
    if export.omit is not None:
        return export.omit(arrays), {}
    if any(isinstance(a, IntArray) for a in export.args):
        raise ValueError("%s: nan_policy='omit' cannot renumber the rows that the group arrays "
                         "refer to; remove the observations holding NaN before the call" % export.py)
    arrays = dict(arrays)
    kept = {}
    for group in export.observation_groups():
        members = [(a, arrays[a.py]) for a in group]
        if any(x.ndim != len(a.shape) for a, x in members):
            continue
        sizes = {x.shape[0] for _, x in members} | {x.shape[1] for a, x in members
                                                    if export.how(a) == "square"}
        if len(sizes) != 1:
            continue
        bad = np.zeros(sizes.pop(), dtype=bool)
        for a, x in members:
            nan = np.isnan(x)
            how = export.how(a)
            if how == "elements":
                bad |= nan
            elif how == "rows":
                bad |= nan.any(axis=1)
            else:
                bad |= nan.any(axis=1) | nan.any(axis=0)
        if bad.any():
            keep = ~bad
            for a, x in members:
                x = x[keep]
                arrays[a.py] = x[:, keep] if export.how(a) == "square" else x
                kept[a.py] = keep
    return arrays, kept


def _labels(export, given, kept):
    """{name: (index, columns)} of the data arrays given as pandas objects
    (columns None for a Series), without the observations that
    nan_policy='omit' left out."""
    labels = {}
    for name, x in given.items():
        if type(x).__module__.split(".")[0] != "pandas" or not hasattr(x, "index"):
            continue
        index = x.index
        columns = getattr(x, "columns", None)
        keep = kept.get(name)
        if keep is not None:
            index = index[keep]
            if columns is not None and export.how(export.arg(name)) == "square":
                columns = columns[keep]
        labels[name] = (index, columns)
    return labels


def _nan_values(export, outputs):
    """The results of a call that did not take place: NaN for every double,
    the NaN-filled output arrays, 0 for integer outputs."""
    values = [math.nan] if export.kind == "double" else []
    for a, holder in outputs:
        if isinstance(holder, np.ndarray):
            values.append(holder)
        elif isinstance(a, OutReal):
            values.append(math.nan)
        else:
            values.append(0)
    return values


class _Bound:
    """An export bound to its library function, called once per sample."""

    def __init__(self, library_name, export):
        self.library_name = library_name
        self.export = export
        self.restype = {"double": ctypes.c_double, "status": ctypes.c_int, "none": None}[export.kind]
        self.f = None

    def c_function(self):
        if self.f is None:
            lib = library(self.library_name)
            try:
                f = getattr(lib, self.export.c)
            except AttributeError:
                raise LibraryNotFoundError("%s does not export %s (a build older than this package?)"
                                           % (lib._name, self.export.c)) from None
            f.restype = self.restype
            f.argtypes = [a.ctype for a in self.export.args]
            self.f = f
        return self.f

    def once(self, arguments, options):
        """One call: the NaN policy, the checks, the export, its derived
        fields; returns the result or raises."""
        export = self.export
        arguments = dict(arguments)
        data = {}
        for a in export.data_arrays():
            data[a.py] = as_array(arguments[a.py], a, export)
        given = {name: arguments[name] for name in data}
        policy = options.get("nan_policy", "propagate")
        skip = False
        kept = {}
        holding = [name for name, x in data.items() if _has_nan(x)]
        if holding:
            if policy == "raise":
                raise ValueError("%s: %s holds NaN (nan_policy='raise')" % (export.py, ", ".join(holding)))
            if policy == "omit":
                data, kept = _drop_observations(export, data)
            else:
                skip = True
        arguments.update(data)
        c_args, outputs, counts = prepare(export, arguments, contents=not skip)
        if skip:
            values, status = _nan_values(export, outputs), 0
        else:
            ret = self.c_function()(*c_args)
            values = []
            if export.kind == "double":
                values.append(float(ret))
            for a, holder in outputs:
                values.append(holder if isinstance(holder, np.ndarray) else holder.value)
            status = int(ret) if export.kind == "status" else 0
            if export.finish:
                values = export.finish(values, status, counts)
        labels = _labels(export, given, kept) if export.relabel else None
        if labels:
            values = export.relabel(dict(zip(export.own_fields, values)), labels)
            values = [values[f] for f in export.own_fields]
        return self.result(values, status, counts, data, options)

    def result(self, values, status, counts, data, options):
        export = self.export
        values = list(values)
        if export.derived:
            call = Call(dict(zip(export.own_fields, values)), counts, data, options)
            for d in export.derived:
                got = d.compute(call) if status == 0 else {}
                values.extend(got.get(f, math.nan) for f in d.fields)
        result = export.result_type(*values) if export.result_type else (values[0] if values else None)
        if status != 0:
            cls, meaning = STATUS_ERRORS.get(status, (StatlibsError, "unknown status"))
            raise cls("%s returned status %d: %s" % (export.c, status, meaning), status=status,
                      export=export.c, partial=result if status in export.partial else None)
        return result

    def along_axis(self, arguments, options):
        """A one-sample function over an N-D stack of samples."""
        export = self.export
        arg = export.axis_arg
        given = arguments[arg.py]
        try:
            x = np.asarray(given, dtype=np.float64)
        except (TypeError, ValueError):
            raise ValueError("%s: %s must be numbers" % (export.py, arg.py)) from None
        axis = options["axis"]
        if axis is None:
            x = x.reshape(-1)
        if x.ndim <= 1:
            if axis is not None and x.ndim == 1 and axis not in (0, -1):
                raise ValueError("%s: axis %d is out of range for a 1-D %s" % (export.py, axis, arg.py))
            return self.once(dict(arguments, **{arg.py: x}), options)
        if not -x.ndim <= axis < x.ndim:
            raise ValueError("%s: axis %d is out of range for a %d-D %s" % (export.py, axis, x.ndim, arg.py))
        axis %= x.ndim
        labels = None
        if x.ndim == 2 and _is_data_frame(given):
            labels = given.columns if axis == 0 else given.index
        stacked = np.moveaxis(x, axis, -1)
        shape = stacked.shape[:-1]
        samples = np.ascontiguousarray(stacked.reshape(-1, stacked.shape[-1]))
        if options.get("nan_policy") == "raise" and _has_nan(samples):
            raise ValueError("%s: %s holds NaN (nan_policy='raise')" % (export.py, arg.py))
        columns = [np.full(len(samples), math.nan) for _ in export.fields]
        own = len(export.own_fields)
        clean = ~np.isnan(samples).any(axis=1)
        fast = self._fast_calls(arguments, samples, columns[:own])
        if fast is None:
            clean[:] = False
        else:
            # The exports side by side over the clean samples, writing their
            # results straight into the columns; then, on this thread, the
            # fields derived from them.
            rows = np.flatnonzero(clean)
            workers = options.get("workers", 1)
            if workers > 1 and len(rows) > _PROBE * workers:
                # Threads gain only on calls that outlast the hand-over of
                # the interpreter lock after each of them: the first samples,
                # timed on this thread, decide.
                start = time.perf_counter()
                fast(rows[:_PROBE])
                if (time.perf_counter() - start) / _PROBE < _SHORT_CALL:
                    workers = 1
                rows = rows[_PROBE:]
            _spread(lambda begin, end: fast(rows[begin:end]), len(rows), workers)
            rows = np.flatnonzero(clean)
            k = own
            for d in export.derived:
                if getattr(d, "vectorized", False):
                    call = Call({f: c[rows] for f, c in zip(export.own_fields, columns)}, fast.counts,
                                {arg.py: samples[rows]}, options)
                    got = d.compute(call)
                    for f in d.fields:
                        columns[k][rows] = got[f]
                        k += 1
                    continue
                for i in rows:
                    call = Call({f: c[i] for f, c in zip(export.own_fields, columns)}, fast.counts,
                                {arg.py: samples[i]}, options)
                    got = d.compute(call)
                    for f in d.fields:
                        columns[k][i] = got.get(f, math.nan)
                        k += 1
                    k -= len(d.fields)
                k += len(d.fields)
        for i in np.flatnonzero(~clean):  # NaN policy, or sizes checked per sample
            r = self.once(dict(arguments, **{arg.py: samples[i]}), options)
            for column, v in zip(columns, r if export.result_type else (r,)):
                column[i] = v
        out = [c.reshape(shape) for c in columns]
        if labels is not None:
            import pandas
            out = [pandas.Series(c, index=labels, name=f) for c, f in zip(out, export.fields)]
        return export.result_type(*out) if export.result_type else out[0]

    def _fast_calls(self, arguments, samples, columns):
        """run(rows): calls the export on each of the given samples in place,
        with the arguments that `prepare` forms for every sample alike, the
        returned double and each out-pointer writing into element i of its
        column (NaN until written, as for a single call). None when there is
        no sample, or when the full-length sample is refused, as samples
        shortened by nan_policy='omit' may not be."""
        export = self.export
        arg = export.axis_arg
        if samples.size == 0:
            return None
        try:
            c_args, outputs, counts = prepare(export, dict(arguments, **{arg.py: samples[0]}))
        except ValueError:
            return None  # each sample then reports its own problem
        # A second handle on the export taking addresses, so that a call
        # needs no pointer objects: the sample's row and the result cells.
        lib = library(self.library_name)
        f = lib[self.export.c]
        f.restype = self.restype
        f.argtypes = [ctypes.c_void_p if isinstance(a, (Array, OutReal)) else a.ctype for a in export.args]
        template = list(c_args)
        position = export.args.index(arg)
        outs = [(export.args.index(a), column) for (a, _), column
                in zip(outputs, columns[1:] if export.kind == "double" else columns)]
        stride = samples.strides[0]
        base = samples.ctypes.data
        returned = columns[0] if export.kind == "double" else None

        def run(rows):
            args = list(template)
            cells = [(k, column.ctypes.data) for k, column in outs]
            for i in rows:
                args[position] = base + int(i) * stride
                for k, address in cells:
                    args[k] = address + 8 * int(i)
                ret = f(*args)
                if returned is not None:
                    returned[i] = ret
        run.counts = counts
        return run


# Samples timed before threads are started, and the time per call (seconds)
# below which the lock's hand-over after each call costs more than threads
# gain: the moment tests on 1000 values take a few microseconds and run
# slower on eight threads than on one, Anderson-Darling's 30 microseconds
# about twice as fast.
_PROBE = 32
_SHORT_CALL = 20e-6


def _is_data_frame(x):
    return type(x).__module__.split(".")[0] == "pandas" and hasattr(x, "columns")


def _spread(run, count, workers):
    """run(begin, end) over [0, count) in `workers` contiguous blocks, one
    thread each (ctypes releases the interpreter lock during the calls)."""
    workers = max(1, min(workers, count))
    if workers == 1:
        run(0, count)
        return
    from concurrent.futures import ThreadPoolExecutor
    edges = [count * k // workers for k in range(workers + 1)]
    with ThreadPoolExecutor(max_workers=workers) as pool:
        for job in [pool.submit(run, edges[k], edges[k + 1]) for k in range(workers)]:
            job.result()


def bind_function(library_name, export):
    """The Python function for one export."""
    sig = export.signature()
    bound_export = _Bound(library_name, export)

    def call(*args, **kwargs):
        try:
            bound = sig.bind(*args, **kwargs)
        except TypeError as e:
            raise TypeError("%s: %s" % (export.py, e)) from None
        bound.apply_defaults()
        arguments = dict(bound.arguments)
        options = _option_values(export, arguments)
        if export.axis:
            return bound_export.along_axis(arguments, options)
        return bound_export.once(arguments, options)

    call.__name__ = export.py
    call.__qualname__ = export.py
    call.__signature__ = sig
    call.__annotations__ = _annotations(sig)
    call.__doc__ = docstring(export)
    call.export = export
    call.bound = bound_export
    return call


def _annotations(sig):
    out = {name: p.annotation for name, p in sig.parameters.items()
           if p.annotation is not inspect.Parameter.empty}
    out["return"] = sig.return_annotation
    return out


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
    for name, default, annotation, doc in export.options():
        kind = {"Alternative": "{'two-sided', 'less', 'greater'}",
                "NanPolicy": "{'propagate', 'raise', 'omit'}",
                "Optional[int]": "int or None"}.get(annotation, annotation)
        lines.append("%s : %s, default %r" % (name, kind, default))
        lines.extend("    " + line for line in doc.split("\n"))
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
    statuses.append("ValueError\n    when an array has the wrong shape or a size the export cannot take%s."
                    % (", or holds NaN under nan_policy='raise'" if export.data_arrays() else ""))
    if export.kind != "status":
        lines.append("")
        lines.append("Raises")
        lines.append("------")
    else:
        lines.append("")
    lines.extend(statuses)
    notes = export.notes.strip()
    if export.axis:
        notes = (notes + "\n\n" if notes else "") + (
            "Over a stack of samples each result is an array (a pandas Series indexed like the "
            "input's other axis for a DataFrame), every element bit-identical to a call on that "
            "sample alone.")
    if notes:
        lines.append("")
        lines.append("Notes")
        lines.append("-----")
        lines.append(notes)
    lines.append("")
    lines.append("C export: %s." % export.c)
    if export.examples:
        lines.append("")
        lines.append("Examples")
        lines.append("--------")
        lines.append(inspect.cleandoc(export.examples))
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
