"""Command line: statlibs LIBRARY EXPORT [FILE] [--option value ...] [--json]

Reads the data of one export from FILE (or standard input), calls it and
prints its named results. Input formats follow the export's array arguments:
  sample   one number per line;
  matrix   CSV, one row per line, all rows of one length;
  columns  CSV, one column per array (e.g. frequencies,values or time,status),
           a matrix argument taking the remaining columns.
Arrays of other sizes (a second sample, a grid, a fitted model) are options:
comma-separated numbers inline, or the name of a CSV file.
Blank lines and lines starting with '#' are skipped; a first line of CSV
whose fields are all non-numeric is read as a header. Bad input gives one
line naming the file, the line and the problem, and exit status 2; a
non-zero status of the export gives exit status 1 (its partial results, if
any, are still printed).
"""
import argparse
import importlib
import inspect
import json
import math
import os
import sys
import typing

import numpy as np

from . import LIBRARIES
from ._core import Array, InOutInt, Int, LibraryNotFoundError, Real, StatlibsError, dim_name

PROG = "statlibs"


class InputError(Exception):
    """Bad input: one line for the user."""


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        raise InputError(message)


def _module(name):
    return importlib.import_module("statlibs." + name)


def _find_export(module, name):
    key = name.replace("-", "_")
    for py, e in module.EXPORTS.items():
        if key in (py, e.c, e.c.lower()) or key.lower() == py:
            return e
    return None


def function_of(module, export):
    """The Python function the command line calls for an export: the one in
    the export's own calling frame where the module's function of that name
    takes another (labels instead of group sizes and row indices)."""
    frame = getattr(module, "EXPORT_FRAME", {})
    return frame.get(export.py) or getattr(module, export.py)


def _flags(name):
    """The option names of a Python parameter: its dashed form, its own
    spelling when that differs, and the plain word for a name that carries a
    trailing underscore to avoid a Python keyword (lambda_ -> --lambda)."""
    names = ["--" + _flag(name.rstrip("_"))]
    for extra in ("--" + _flag(name), "--" + name, "--" + name.rstrip("_")):
        if extra not in names:
            names.append(extra)
    return names


def plan(export):
    """(main, extra): the arrays read from FILE and those given as options.
    FILE holds the first array and the arrays after it that share its leading
    count (unless the export names its file arrays itself)."""
    arrays = [a for a in export.args if isinstance(a, Array)]
    if not arrays:
        return [], []
    if isinstance(export.cli, dict):  # two samples in one file, told apart by a column
        return arrays, []
    if export.cli:
        main = [a for a in arrays if a.py in export.cli]
    else:
        lead = arrays[0].shape[0]
        main = [a for a in arrays if a.shape[0] == lead]
    return main, [a for a in arrays if a not in main]


def layout(export):
    if isinstance(export.cli, dict):
        return "samples"
    main, _ = plan(export)
    if not main:
        return None
    if len(main) == 1:
        return "matrix" if len(main[0].shape) == 2 else "sample"
    return "columns"


def _dims_text(a):
    return " x ".join(dim_name(d) for d in a.shape)


def describe_input(export):
    main, extra = plan(export)
    kind = layout(export)
    if kind is None:
        text = "no data file; options only"
    elif kind == "samples":
        first = export.cli["samples"][0]
        text = "FILE: CSV with the columns %s,sample (sample 1 or 2)" % ",".join(
            name.rstrip("1") for name in first)
    elif kind == "sample":
        text = "FILE: %s, one number per line" % main[0].py
    elif kind == "matrix":
        text = "FILE: %s as CSV, one row per line (%s)" % (main[0].py, _dims_text(main[0]))
    else:
        text = "FILE: CSV with the columns %s" % ",".join(
            a.py if len(a.shape) == 1 else "%s (%s columns)" % (a.py, dim_name(a.shape[1]))
            for a in main)
    if extra:
        text += "; %s as options (comma-separated numbers, or a CSV file)" % ", ".join(
            "--%s (%s)" % (_flag(a.py), _dims_text(a)) for a in extra)
    return text


def _flag(name):
    return name.replace("_", "-")


def _number(text, where):
    try:
        return float(text)
    except ValueError:
        raise InputError("%s: %r is not a number" % (where, text.strip())) from None


def _not_number(text):
    try:
        float(text)
        return False
    except ValueError:
        return True


def read_records(stream, name, csv):
    """Lines of numbers as [(line number, [floats])]."""
    records = []
    header_possible = csv
    for number, line in enumerate(stream, 1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        fields = [f.strip() for f in text.split(",")] if csv else [text]
        where = "%s:%d" % (name, number)
        if header_possible:
            header_possible = False
            if all(_not_number(f) for f in fields):
                continue
        if any(f == "" for f in fields):
            raise InputError("%s: empty field" % where)
        records.append((number, [_number(f, where) for f in fields]))
    if not records:
        raise InputError("%s: no data" % name)
    return records


def _table(records, name):
    width = len(records[0][1])
    for number, r in records:
        if len(r) != width:
            raise InputError("%s:%d: %d fields where line %d has %d (ragged table)"
                             % (name, number, len(r), records[0][0], width))
    return np.array([r for _, r in records])


def read_main(export, stream, name):
    main, _ = plan(export)
    kind = layout(export)
    records = read_records(stream, name, csv=kind != "sample")
    if kind == "sample":
        return {main[0].py: np.array([r[0] for _, r in records])}
    table = _table(records, name)
    if kind == "matrix":
        return {main[0].py: table}
    if kind == "samples":
        groups = export.cli["samples"]
        width = len(groups[0]) + 1
        if table.shape[1] != width:
            raise InputError("%s:%d: %d columns where %s needs %d (%s,sample)" % (
                name, records[0][0], table.shape[1], export.py, width,
                ",".join(n.rstrip("1") for n in groups[0])))
        label = table[:, -1]
        for (number, _), value in zip(records, label):
            if value not in (1.0, 2.0):
                raise InputError("%s:%d: sample must be 1 or 2, not %r" % (name, number, value))
        out = {}
        for k, names in enumerate(groups, 1):
            rows = table[label == k]
            for j, n in enumerate(names):
                out[n] = rows[:, j]
        return out
    vectors = [a for a in main if len(a.shape) == 1]
    rest = table.shape[1] - len(vectors)
    if rest < (1 if len(vectors) < len(main) else 0) or (len(vectors) == len(main) and rest != 0):
        raise InputError("%s:%d: %d columns where %s needs %s" % (
            name, records[0][0], table.shape[1], export.py,
            "%d (%s)" % (len(main), ",".join(a.py for a in main)) if len(vectors) == len(main)
            else "more than %d" % len(vectors)))
    out, column = {}, 0
    for a in main:
        if len(a.shape) == 1:
            out[a.py] = table[:, column]
            column += 1
        else:
            out[a.py] = table[:, column:column + rest]
            column += rest
    return out


def read_option_array(arg, value):
    """An array option: inline comma-separated numbers or a CSV file."""
    if "," in value or not os.path.exists(value):
        fields = [f.strip() for f in value.split(",")]
        where = "--%s" % _flag(arg.py)
        if not value.strip() or any(f == "" for f in fields):
            raise InputError("%s: empty field in %r (is it a file that does not exist?)" % (where, value))
        numbers = np.array([_number(f, where) for f in fields])
        if len(arg.shape) == 1:
            return numbers
        raise InputError("%s: a %d-D array is read from a CSV file, not inline" % (where, len(arg.shape)))
    try:
        with open(value, "r", encoding="utf-8") as stream:
            records = read_records(stream, value, csv=True)
    except OSError as e:
        raise InputError("%s: %s" % (value, e.strerror or e)) from None
    except UnicodeDecodeError:
        raise InputError("%s: not a text file" % value) from None
    if len(arg.shape) == 1:
        return np.array([x for _, r in records for x in r])
    table = _table(records, value)
    if len(arg.shape) == 3:
        width = table.shape[1]
        if table.shape[0] % width:
            raise InputError("%s: %d rows do not make %d x %d blocks" % (value, table.shape[0], width, width))
        return table.reshape(table.shape[0] // width, width, width)
    return table


def _scalar(value):
    if isinstance(value, float) and not math.isfinite(value):
        return None
    return value


def _plain(value):
    if isinstance(value, np.ndarray):
        return [_plain(v) for v in value.tolist()] if value.ndim else _scalar(float(value))
    if isinstance(value, list):
        return [_plain(v) for v in value]
    return _scalar(value)


def _format_number(v):
    if isinstance(v, (float, np.floating)):
        return repr(float(v))
    if isinstance(v, np.integer):
        return str(int(v))
    return str(v)


def result_pairs(export, result):
    """(name, value) of each field of a result: the fields of the returned
    tuple (the export's outputs and any the package adds, such as pvalue)."""
    fields = getattr(result, "_fields", None)
    if fields is not None:
        return [(k, _as_plain_array(v)) for k, v in zip(fields, result)]
    if export.fields:
        return [(export.fields[0], _as_plain_array(result))]
    return []


def _as_plain_array(v):
    """numpy arrays for pandas objects (labelled results), other values as they are."""
    if hasattr(v, "to_numpy") and not isinstance(v, np.ndarray):
        return v.to_numpy()
    return v


def _per_time_columns(pairs):
    """For a result with event times (survival curves): the names of the
    arrays that hold one value per time, with event_times first; else None."""
    values = dict(pairs)
    times = values.get("event_times")
    if not isinstance(times, np.ndarray) or times.ndim != 1:
        return None
    columns = ["event_times"] + [k for k, v in pairs if k != "event_times" and
                                 isinstance(v, np.ndarray) and v.shape == times.shape]
    return columns


def print_result(export, result, as_json, out):
    pairs = result_pairs(export, result)
    if as_json:
        out.write(json.dumps({k: _plain(v) for k, v in pairs}) + "\n")
        return
    columns = _per_time_columns(pairs)
    if columns:
        # A curve: one row per time, then the remaining fields.
        values = dict(pairs)
        cells = [[_format_number(x) for x in values[c].tolist()] for c in columns]
        header = ["time" if c == "event_times" else c for c in columns]
        widths = [max([len(h)] + [len(x) for x in col]) for h, col in zip(header, cells)]
        out.write("  ".join(h.rjust(w) for h, w in zip(header, widths)).rstrip() + "\n")
        for row in zip(*cells):
            out.write("  ".join(x.rjust(w) for x, w in zip(row, widths)).rstrip() + "\n")
        pairs = [(k, v) for k, v in pairs if k not in columns]
    width = max([len(k) for k, _ in pairs] + [1])
    for k, v in pairs:
        if isinstance(v, np.ndarray):
            if v.ndim == 1:
                out.write("%-*s  %s\n" % (width, k, " ".join(_format_number(x) for x in v.tolist())))
            else:
                out.write("%s\n" % k)
                for row in v.tolist():
                    out.write("  %s\n" % " ".join(_format_number(x) for x in row))
        else:
            out.write("%-*s  %s\n" % (width, k, _format_number(v)))


def _first_sentence(text):
    text = " ".join(text.split())
    end = text.find(". ")
    return text if end < 0 else text[:end + 1]


def main_help(out):
    out.write("usage: %s LIBRARY EXPORT [FILE] [--option value ...] [--json]\n"
              "       %s LIBRARY --help | %s LIBRARY EXPORT --help\n\n" % (PROG, PROG, PROG))
    out.write("Calls one export of the statlibs libraries on data from FILE or standard input\n"
              "and prints its named results.\n\nlibraries and exports:\n")
    for lib in LIBRARIES:
        module = _module(lib)
        names = ", ".join(module.EXPORTS) or "(none yet)"
        out.write("  %s: %s\n" % (lib, names))
    out.write("\n" + __doc__.split("\n", 2)[2])


def library_help(lib, out):
    module = _module(lib)
    out.write("usage: %s %s EXPORT [FILE] [--option value ...] [--json]\n\n" % (PROG, lib))
    out.write(" ".join((module.__doc__ or "").split()) + "\n\nexports:\n")
    if not module.EXPORTS:
        out.write("  (none yet)\n")
    for py, e in module.EXPORTS.items():
        options = []
        for a in e.args:
            if isinstance(a, (Int, Real, InOutInt)):
                flag = "--%s %s" % (_flag(a.py.rstrip("_")), a.py.rstrip("_").upper())
                options.append(flag if a.default is _EMPTY else "[%s]" % flag)
        for name, _, choices in keyword_options(module, e):
            options.append("[--%s %s]" % (_flag(name), "{%s}" % ",".join(choices) if choices
                                          else name.upper()))
        out.write("  %s (%s) %s\n      %s.\n      input: %s\n      output: %s\n" % (
            py, e.c, " ".join(options), _first_sentence(e.summary).rstrip("."), describe_input(e),
            ", ".join(e.fields) or "nothing"))


_EMPTY = __import__("inspect").Parameter.empty


# Keyword options of the Python functions that make no sense for one call on
# one data file.
_NOT_OPTIONS = ("axis", "workers")


def keyword_options(module, export):
    """[(name, default, choices)] of the keyword-only options of the function
    the command line calls (alternative, nan_policy, conf_type, level, ...);
    choices is the tuple of allowed strings, or None."""
    f = function_of(module, export)
    try:
        hints = typing.get_type_hints(f)
    except Exception:  # an annotation that does not resolve: no choices
        hints = {}
    out = []
    for name, q in inspect.signature(f).parameters.items():
        if q.kind != q.KEYWORD_ONLY or name in _NOT_OPTIONS:
            continue
        choices = typing.get_args(hints.get(name)) if typing.get_origin(hints.get(name)) is \
            typing.Literal else None
        out.append((name, q.default, tuple(choices) if choices else None))
    return out


def export_parser(lib, export, module=None):
    p = _Parser(prog="%s %s %s" % (PROG, lib, export.py), add_help=False,
                description=export.summary + " " + describe_input(export) + ".")
    p.add_argument("file", nargs="?", default="-", help="data file ('-' or none: standard input)")
    p.add_argument("--json", action="store_true", help="print the results as one JSON object "
                   "(non-finite numbers as null)")
    p.add_argument("--help", "-h", action="store_true", help="show this help")
    _, extra = plan(export)
    for a in extra:
        p.add_argument(*_flags(a.py), dest=a.py, metavar=a.py.upper(),
                       help="%s (%s): comma-separated numbers or a CSV file" % (a.doc, _dims_text(a)))
    for a in export.args:
        if isinstance(a, (Int, Real, InOutInt)):
            required = a.default is _EMPTY
            p.add_argument(*_flags(a.py), dest=a.py, required=False, metavar=a.py.rstrip("_").upper(),
                           default=None if required else a.default,
                           help=(a.doc or "") + ("" if required else " (default %r)" % (a.default,)))
    for name, default, choices in (keyword_options(module, export) if module else []):
        kind = type(default) if isinstance(default, (int, float)) and not isinstance(default, bool) \
            else str
        p.add_argument(*_flags(name), dest=name, default=default, choices=choices, type=kind,
                       metavar=None if choices else name.upper(),
                       help="see the Python function's documentation below (default %r)" % (default,))
    return p


USAGE = ("usage: %s LIBRARY EXPORT [FILE] [--option value ...] [--json]\n"
         "       %s LIBRARY --help | %s LIBRARY EXPORT --help | %s --help\n" % (PROG, PROG, PROG, PROG))


def run(argv, stdin, out, err):
    if not argv:
        err.write(USAGE)
        return 2
    if argv[0] in ("-h", "--help"):
        main_help(out)
        return 0
    lib = argv[0]
    if lib not in LIBRARIES:
        raise InputError("unknown library %r (one of %s)" % (lib, ", ".join(LIBRARIES)))
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        library_help(lib, out)
        return 0
    module = _module(lib)
    export = _find_export(module, argv[1])
    if export is None:
        raise InputError("%s has no export %r (see %s %s --help)" % (lib, argv[1], PROG, lib))
    parser = export_parser(lib, export, module)
    args = parser.parse_args(argv[2:])
    if args.help:
        parser.print_help(out)
        out.write("\n" + (function_of(module, export).__doc__ or "") + "\n")
        return 0
    kwargs = {}
    for a in plan(export)[1]:
        value = getattr(args, a.py)
        if value is None:
            raise InputError("%s needs --%s" % (export.py, _flag(a.py.rstrip("_"))))
        kwargs[a.py] = read_option_array(a, value)
    for a in export.args:
        if isinstance(a, (Int, Real, InOutInt)):
            value = getattr(args, a.py)
            if value is None:
                raise InputError("%s needs --%s" % (export.py, _flag(a.py.rstrip("_"))))
            if isinstance(value, str):
                if isinstance(a, (Int, InOutInt)):
                    try:
                        value = int(value)
                    except ValueError:
                        raise InputError("--%s: %r is not an integer"
                                         % (_flag(a.py.rstrip("_")), value)) from None
                else:
                    try:
                        value = float(value)
                    except ValueError:
                        raise InputError("--%s: %r is not a number"
                                         % (_flag(a.py.rstrip("_")), value)) from None
            kwargs[a.py] = value
    for option, _, _ in keyword_options(module, export):
        kwargs[option] = getattr(args, option)
    name = "<stdin>"
    if layout(export) is not None:
        if args.file == "-":
            arrays = read_main(export, stdin, name)
        else:
            name = args.file
            try:
                with open(args.file, "r", encoding="utf-8", errors="strict") as stream:
                    arrays = read_main(export, stream, name)
            except OSError as e:
                raise InputError("%s: %s" % (name, e.strerror or e)) from None
            except UnicodeDecodeError:
                raise InputError("%s: not a text file" % name) from None
        kwargs.update(arrays)
    elif args.file != "-":
        raise InputError("%s takes no data file, only options" % export.py)
    try:
        result = function_of(module, export)(**kwargs)
    except ValueError as e:
        raise InputError("%s: %s" % (name, e)) from None
    except StatlibsError as e:
        err.write("%s: %s\n" % (PROG, e))
        if e.partial is not None:
            print_result(export, e.partial, args.json, out)
        return 1
    print_result(export, result, args.json, out)
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    try:
        return run(argv, sys.stdin, sys.stdout, sys.stderr)
    except InputError as e:
        sys.stderr.write("%s: %s\n" % (PROG, e))
        return 2
    except LibraryNotFoundError as e:
        sys.stderr.write("%s: %s\n" % (PROG, e))
        return 2
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        return 0
    except Exception as e:  # never a traceback on the command line
        sys.stderr.write("%s: internal error: %s: %s\n" % (PROG, type(e).__name__, e))
        return 2
