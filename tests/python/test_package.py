"""The Python layer as a whole: coverage of every export with the header's
signature, library discovery, argument checks before the call, statuses as
exceptions, docstrings."""
import importlib
import inspect
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

from conftest import ROOT, load_docs_generator

import statlibs
from statlibs import _core

GEN = load_docs_generator()
MODULES = {lib: importlib.import_module("statlibs." + lib) for lib in statlibs.LIBRARIES}
ALL_EXPORTS = [(lib, name) for lib in statlibs.LIBRARIES for name, _, _, _ in GEN.read_exports(lib)]


@pytest.mark.parametrize("lib", statlibs.LIBRARIES)
def test_every_listed_export_has_a_function_with_the_header_signature(lib):
    module = MODULES[lib]
    listed = {name: kind for name, _, kind, _ in GEN.read_exports(lib)}
    declared = GEN.declarations(lib)
    by_c = {e.c: e for e in module.EXPORTS.values()}
    assert set(by_c) == set(listed)
    for name, e in by_c.items():
        result, params = declared[name]
        assert e.kind == listed[name], name
        assert [p[1] for p in params] == [a.c for a in e.args], name
        assert [p[0] for p in params] == [a.c_decl for a in e.args], name
        assert e.py == GEN.python_name(name)  # the name the reference manual gives
        assert callable(getattr(module, e.py))


@pytest.mark.parametrize("lib,name", ALL_EXPORTS)
def test_docstring_names_arguments_results_and_tails(lib, name):
    module = MODULES[lib]
    e = next(x for x in module.EXPORTS.values() if x.c == name)
    f = getattr(module, e.py)
    doc = f.__doc__
    assert e.summary.strip() and e.summary.strip() in doc
    for p in inspect.signature(f).parameters:
        assert "\n%s : " % p in doc, (name, p)
    for field in e.fields:
        assert field in e.returns, (name, field)  # every output is documented
    if "probability" in e.fields:
        text = e.returns["probability"]
        assert "tail" in text or "p-value" in text, name


def _copy_package(tmp_path):
    target = tmp_path / "site" / "statlibs"
    shutil.copytree(os.path.join(ROOT, "python", "statlibs"), target,
                    ignore=shutil.ignore_patterns("__pycache__", "_installed.py"))
    return tmp_path / "site"


def test_missing_library_names_every_place_searched(tmp_path):
    site = _copy_package(tmp_path)
    empty = tmp_path / "empty"
    empty.mkdir()
    env = dict(os.environ, STATLIBS_LIBRARY_PATH=str(empty), PYTHONPATH=str(site))
    code = ("import statlibs\nimport statlibs.entropia as e\n"
            "try:\n    e.entropy([0.5, 0.5])\n"
            "except statlibs.LibraryNotFoundError as x:\n    print(x)\n")
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                         cwd=str(tmp_path), check=True).stdout
    assert "cannot find the entropia library" in out
    assert os.path.join(str(empty), _core.library_file_name("entropia")) in out
    assert "STATLIBS_LIBRARY_PATH" in out and "system library path" in out


def test_library_path_variable_is_searched_first(tmp_path):
    lib_dir = os.environ.get("STATLIBS_LIBRARY_PATH") or os.path.join(ROOT, "build", "release", "lib")
    site = _copy_package(tmp_path)
    env = dict(os.environ, STATLIBS_LIBRARY_PATH=os.pathsep.join([str(tmp_path), lib_dir]),
               PYTHONPATH=str(site))
    code = "import math, statlibs.entropia as e; print(e.max_entropy(8, unit=math.log(2)))"
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                         cwd=str(tmp_path), check=True).stdout
    assert out.strip() == "3.0"


def test_importing_the_modules_does_not_load_matplotlib_or_a_library():
    code = ("import sys, statlibs.bellshape, statlibs.proxmap, statlibs.lifefit\n"
            "assert 'matplotlib' not in sys.modules\n"
            "from statlibs import _core\nassert not _core._libraries\n")
    subprocess.run([sys.executable, "-c", code], check=True, cwd=os.path.join(ROOT, "python"))


from statlibs import bellshape, entropia, proxmap, tallygrid  # noqa: E402

BAD_ARGUMENTS = [
    # (function, args, kwargs, fragment of the message)
    (bellshape.shapiro_wilk, ([1.0, 2.0],), {}, "3 <= n <= 50"),
    (bellshape.shapiro_wilk, (np.arange(51.0),), {}, "3 <= n <= 50"),
    (bellshape.kurtosis, ([1.0, 2.0, 4.0],), {}, "n >= 4"),
    (bellshape.shapiro_francia, (5.0,), {}, "not a single number"),
    (bellshape.geary, ([[1.0, 2.0], [3.0, 4.0]],), {"axis": 2}, "axis 2 is out of range"),
    (bellshape.jarque_bera, (["a", "b", "c"],), {}, "must be numbers"),
    (bellshape.chi_square_fisher, ([1, 2, 3, 4], [1, 2, 3]), {}, "disagrees with k = 4"),
    (bellshape.mardia_skewness, (np.ones((3, 3)),), {}, "more observations than variables"),
    (bellshape.henze_zirkler, ([1.0, 2.0, 3.0],), {}, "must be a 2-D array"),
    (bellshape.vasicek, ([1.0, 2.0, 3.0],), {"m": 0}, "m = 0 is outside"),
    (entropia.entropy, ([],), {}, "n >= 1"),
    (entropia.hutcheson, ([0.5, 0.5], 10.5, [0.5, 0.5], 10), {}, "must be an integer"),
    (entropia.max_entropy, (2**31,), {}, "outside"),
    (tallygrid.chi_square, ([1.0, 2.0, 3.0],), {}, "must be a 2-D array"),
    (tallygrid.bowker, ([[1, 2, 3], [4, 5, 6]],), {}, "must be square"),
    (tallygrid.cressie_read, ([[1, 2], [3, 4]],), {"lambda_": "x"}, "must be a number"),
    (proxmap.torgerson, (np.ones((2, 3)),), {}, "must be square"),
    (proxmap.kruskal, (np.ones((3, 2)),), {"q": 4}, "exceeds the number of points"),
    (proxmap.kruskal, (np.ones((3, 2)),), {"q": 1, "max_iterations": -1}, "outside"),
]


@pytest.mark.parametrize("f,args,kwargs,fragment", BAD_ARGUMENTS,
                         ids=["%s-%d" % (c[0].__name__, i) for i, c in enumerate(BAD_ARGUMENTS)])
def test_bad_arguments_raise_value_error_before_the_call(f, args, kwargs, fragment):
    with pytest.raises(ValueError, match=fragment.replace("(", r"\(")) as info:
        f(*args, **kwargs)
    assert str(info.value).startswith(f.__name__ + ":")


def test_wrong_keyword_is_a_type_error_naming_the_function():
    with pytest.raises(TypeError, match="entropy"):
        entropia.entropy([0.5, 0.5], base=2)


def test_layouts_reach_the_library_as_the_export_expects():
    # A non-contiguous, row-major view of a table: its transpose must give the
    # transposed Somers' d, whatever the memory layout handed in.
    table = np.array([[12, 5, 3], [7, 9, 4], [2, 6, 11]], dtype=float)
    d = tallygrid.somers(table)
    dt = tallygrid.somers(np.ascontiguousarray(table.T)[:, :])
    assert d.d_columns_given_rows == pytest.approx(dt.d_rows_given_columns, rel=1e-15)
    assert tallygrid.chi_square(table[::-1, ::-1]).statistic == pytest.approx(
        tallygrid.chi_square(table).statistic, rel=1e-14)
    # Points as rows: point-consecutive for the library.
    pts = np.array([[0.0, 0.0, 9.0], [3.0, 4.0, 9.0]])[:, :2]
    assert proxmap.difference_matrix(pts)[0, 1] == 5.0


def test_inputs_are_not_changed():
    pts = np.array([[0.0, 0.0], [1.0, 0.0], [0.0, 2.0], [3.0, 3.0]])
    before = pts.copy()
    with pytest.raises(statlibs.ConvergenceError):
        proxmap.kruskal(pts, q=1, max_iterations=2)
    assert np.array_equal(pts, before)


def test_iteration_limit_raises_with_the_written_results():
    pts = [[0.0, 0.0], [1.0, 0.0], [0.0, 2.0], [3.0, 3.0]]
    with pytest.raises(statlibs.ConvergenceError) as info:
        proxmap.kruskal(pts, q=1, max_iterations=1)
    r = info.value.partial
    assert info.value.status == -3 and info.value.export == "Kruskal"
    assert r.iterations == 1 and r.stress.shape == (1,) and np.isfinite(r.stress[0])
    assert not np.array_equal(r.points, np.array(pts))  # one step was taken
    with pytest.raises(statlibs.ConvergenceError) as info:
        proxmap.kruskal(pts, q=1, max_iterations=0)
    r = info.value.partial
    assert r.iterations == 0 and r.stress.shape == (0,)
    assert np.array_equal(r.points, np.array(pts)) and np.isnan(r.eigenvalues).all()


def test_rising_stress_raises_fit_worse_with_the_history():
    pts = [[0.0, 0.0], [1.0, 0.0], [0.0, 2.0], [3.0, 3.0]]
    with pytest.raises(statlibs.FitWorseError) as info:
        proxmap.kruskal(pts, q=1, step=10.0, max_iterations=50)
    r = info.value.partial
    assert info.value.status == -4
    assert r.stress.shape == (r.iterations + 1,) and r.stress[-1] > r.stress[-2]


def test_configuration_already_in_q_dimensions_converges():
    # A planar configuration scaled into 2 dimensions reproduces its own
    # distances: stress at the eigen-solver's precision from the first pass.
    pts = [[0.0, 0.0], [1.0, 0.0], [0.0, 2.0], [3.0, 3.0]]
    try:
        r = proxmap.kruskal(pts, q=2)
    except statlibs.FitWorseError as e:
        r = e.partial
    assert r.stress[0] < 1e-7


def test_status_exceptions_are_statlibs_errors():
    for code, (cls, _) in _core.STATUS_ERRORS.items():
        assert issubclass(cls, statlibs.StatlibsError)
    assert issubclass(statlibs.NoMemoryError, MemoryError)
