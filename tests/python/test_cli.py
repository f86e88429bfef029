"""The command line, run as `python3 -m statlibs` in a child process: the
results it prints agree with the Python call, --help lists every export, and
bad input gives one line naming the file, line and problem, with status 2."""
import json
import os
import subprocess
import sys

import pytest

from conftest import ROOT

import statlibs
from statlibs import bellshape, entropia

ENV = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"))


def cli(*args, stdin=""):
    return subprocess.run([sys.executable, "-m", "statlibs", *args], input=stdin, capture_output=True,
                          text=True, env=ENV, cwd=ROOT)


WEIGHTS = "148\n154\n158\n160\n161\n162\n166\n170\n182\n195\n236\n"


def test_sample_from_stdin_and_file_labelled_and_json(tmp_path):
    expected = bellshape.shapiro_wilk([float(v) for v in WEIGHTS.split()])
    r = cli("bellshape", "shapiro_wilk", stdin=WEIGHTS)
    assert r.returncode == 0 and r.stderr == ""
    assert r.stdout.split() == ["statistic", repr(expected.statistic), "probability",
                                repr(expected.probability), "pvalue", repr(expected.pvalue)]
    path = tmp_path / "weights.txt"
    path.write_text("# weights in pounds\n" + WEIGHTS)
    r = cli("bellshape", "ShapiroWilkTest", str(path), "--json")
    assert json.loads(r.stdout) == {"statistic": expected.statistic, "probability": expected.probability,
                                    "pvalue": expected.pvalue}


def test_table_with_header_columns_options_and_matrices():
    r = cli("tallygrid", "cramer", "--json", stdin="a,b\n1,3\n2,6\n")
    assert r.returncode == 0, r.stderr
    assert json.loads(r.stdout)["v"] == pytest.approx(0.0, abs=1e-7)
    r = cli("bellshape", "chi_square_fisher", "--json",
            stdin="2,1\n8,2\n20,3\n25,4\n18,5\n7,6\n")
    out = json.loads(r.stdout)
    assert out["statistic"] == bellshape.chi_square_fisher([2, 8, 20, 25, 18, 7], [1, 2, 3, 4, 5, 6]).statistic
    assert len(out["expected"]) == 6
    r = cli("entropia", "hutcheson", "--p2", "0.25,0.75", "--observations1", "10", "--observations2",
            "20", "--json", stdin="0.5\n0.5\n")
    assert json.loads(r.stdout)["statistic"] == entropia.hutcheson([0.5, 0.5], 10, [0.25, 0.75], 20).statistic
    r = cli("entropia", "max_entropy", "--categories", "8", "--unit", "0.6931471805599453")
    assert r.stdout.split() == ["max_entropy", "3.0"]
    r = cli("proxmap", "torgerson", "--json", stdin="2,-1,-1\n-1,2,-1\n-1,-1,2\n")
    assert len(json.loads(r.stdout)["coordinates"]) == 3


def test_censored_samples_grids_and_fitted_models(tmp_path):
    from statlibs import fitmodels, lifefit
    r = cli("lifefit", "gehan", "--json", stdin="time,status,sample\n6,1,1\n6,0,1\n7,1,1\n1,1,2\n2,1,2\n3,0,2\n")
    expected = lifefit.gehan([6, 6, 7], [1, 0, 1], [1, 2, 3], [1, 1, 0])
    assert json.loads(r.stdout) == {"statistic": expected.statistic, "probability": expected.probability,
                                    "pvalue": expected.pvalue}
    r = cli("lifefit", "exp_fitting", "--x", "1,5,10", "--json", stdin="6,1\n6,0\n7,1\n10,1\n")
    assert json.loads(r.stdout)["estimate"] == pytest.approx(3 / 29, rel=1e-15)
    # A discriminant model fitted on the command line, saved as CSV and read
    # back by its classifier.
    data = "1,2\n2,1\n1.5,1.8\n2.2,2.5\n5,6\n6,5\n5.5,5.2\n6.1,6.4\n"
    r = cli("fitmodels", "lda", "--sizes", "4,4", "--indices", "1,2,3,4,5,6,7,8", "--json", stdin=data)
    model = json.loads(r.stdout)
    for name in ("covariances", "means", "root_determinants"):
        rows = model[name] if name != "covariances" else [row for block in model[name] for row in block]
        rows = rows if isinstance(rows[0], list) else [rows]
        (tmp_path / (name + ".csv")).write_text("".join(",".join(map(repr, row)) + "\n" for row in rows))
    r = cli("fitmodels", "lda_class", *[f for name in ("covariances", "means", "root_determinants")
                                        for f in ("--" + name.replace("_", "-"), str(tmp_path / (name + ".csv")))],
            "--json", stdin="5.5\n5.5\n")
    assert r.returncode == 0, r.stderr
    assert json.loads(r.stdout)["group"] == 2
    assert fitmodels.EXPORT_FRAME["lda_class"]([5.5, 5.5], model["covariances"], model["means"],
                                               model["root_determinants"]).group == 2


def test_status_prints_partial_results_and_exits_1():
    r = cli("proxmap", "kruskal", "--q", "1", "--max-iterations", "1", "--json",
            stdin="0,0\n1,0\n0,2\n3,3\n")
    assert r.returncode == 1
    assert "status -3" in r.stderr and len(r.stderr.splitlines()) == 1
    assert json.loads(r.stdout)["iterations"] == 1


def test_help_lists_every_export_with_its_input():
    r = cli("--help")
    assert r.returncode == 0
    for lib in statlibs.LIBRARIES:
        module = getattr(statlibs, lib)
        assert lib in r.stdout
        listing = cli(lib, "--help").stdout
        for name, e in module.EXPORTS.items():
            assert name in r.stdout and "%s (%s)" % (name, e.c) in listing
    r = cli("proxmap", "kruskal", "--help")
    assert "--max-iterations" in r.stdout and "Steepest descent" in r.stdout


BAD = [
    # (arguments, stdin, file contents or None, expected fragment of the one-line error)
    (["bellshape", "shapiro_wilk"], "148\n1x5\n", None, "<stdin>:2: '1x5' is not a number"),
    (["bellshape", "shapiro_wilk", "{file}"], None, "1\n2\nabc\n", "{file}:3: 'abc' is not a number"),
    (["tallygrid", "chi_square", "{file}"], None, "1,2\n3,4,5\n", "{file}:2: 3 fields where line 1 has 2"),
    (["tallygrid", "chi_square"], "1,,2\n", None, "<stdin>:1: empty field"),
    (["bellshape", "shapiro_wilk", "{file}"], None, "", "{file}: no data"),
    (["bellshape", "shapiro_wilk", "{file}"], None, "# only a comment\n\n", "{file}: no data"),
    (["bellshape", "shapiro_wilk"], "1\n2\n", None, "<stdin>: shapiro_wilk: n = 2, but the export needs 3 <= n <= 50"),
    (["tallygrid", "bowker"], "1,2,3\n4,5,6\n", None, "must be square"),
    (["bellshape", "shapiro_wilk", "/nonexistent/data.txt"], None, None, "/nonexistent/data.txt: No such file"),
    (["bellshape", "chi_square_fisher"], "1,2,3\n", None, "<stdin>:1: 3 columns where chi_square_fisher needs 2"),
    (["bellshape", "vasicek", "--m", "two"], "1\n2\n3\n", None, "--m: 'two' is not an integer"),
    (["bellshape", "vasicek"], "1\n2\n3\n", None, "vasicek needs --m"),
    (["entropia", "hutcheson", "--observations1", "1", "--observations2", "1", "--p2", "0.5,x"], "1\n", None,
     "--p2: 'x' is not a number"),
    (["entropia", "max_entropy", "{file}", "--categories", "2"], None, "1\n", "takes no data file"),
    (["nosuchlib", "x"], "", None, "unknown library 'nosuchlib'"),
    (["bellshape", "nosuchtest"], "", None, "bellshape has no export 'nosuchtest'"),
    (["bellshape", "geary", "--bogus", "1"], "1\n2\n", None, "unrecognized arguments: --bogus"),
    (["bellshape", "geary", "{file}"], None, b"\xff\xfe\x00\x01", "{file}: not a text file"),
    (["lifefit", "gehan"], "1,1,1\n2,0,3\n", None, "<stdin>:2: sample must be 1 or 2"),
    (["lifefit", "survive"], "1,1\n2,5\n", None, "status must hold 1 (event) or 0 (censored)"),
    (["fitmodels", "lda_class", "--covariances", "{file}", "--means", "1,2", "--root-determinants", "1"],
     "1\n2\n", "1,0\n0,1\n0,1\n", "{file}: 3 rows do not make 2 x 2 blocks"),
]


@pytest.mark.parametrize("args,stdin,contents,fragment", BAD, ids=[" ".join(b[0][:2]) + "-%d" % i
                                                                  for i, b in enumerate(BAD)])
def test_bad_input_gives_one_line_and_status_2(tmp_path, args, stdin, contents, fragment):
    path = tmp_path / "data.csv"
    if contents is not None:
        path.write_bytes(contents if isinstance(contents, bytes) else contents.encode())
    args = [a.replace("{file}", str(path)) for a in args]
    r = cli(*args, stdin=stdin or "")
    assert r.returncode == 2
    assert len(r.stderr.splitlines()) == 1 and "Traceback" not in r.stderr
    assert r.stderr.startswith("statlibs: ")
    assert fragment.replace("{file}", str(path)) in r.stderr


@pytest.mark.parametrize("lib", statlibs.LIBRARIES)
def test_every_export_has_a_help_page_with_its_input(lib):
    import io

    from statlibs import cli as command_line
    module = getattr(statlibs, lib)
    for name, e in module.EXPORTS.items():
        out = io.StringIO()
        assert command_line.run([lib, name, "--help"], io.StringIO(), out, io.StringIO()) == 0
        text = out.getvalue()
        assert "C export: %s." % e.c in text
        for a in e.inputs:  # every argument not read from FILE is an option
            if a not in command_line.plan(e)[0]:
                assert "--" + a.py.replace("_", "-") in text, (name, a.py)


def test_survival_curve_prints_one_row_per_time_in_any_order():
    from statlibs import lifefit
    rows = "10,1\n6,1\n7,0\n3,1\n6,1\n"  # not sorted
    r = cli("lifefit", "survive", stdin=rows)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert lines[0].split() == ["time", "survival", "std_error", "lower", "upper"]
    expected = lifefit.survive([3, 6, 6, 7, 10], [1, 1, 1, 0, 1])
    table = [[float(v) for v in line.split()] for line in lines[1:1 + expected.m]]
    assert table == [[t, s, e, lo, up] for t, s, e, lo, up in zip(
        expected.event_times, expected.survival, expected.std_error, expected.lower, expected.upper)]
    assert lines[1 + expected.m].split() == ["m", "4"]
    r = cli("lifefit", "survive", "--conf-type", "log", "--level", "0.9", "--json", stdin=rows)
    assert json.loads(r.stdout)["upper"][0] == lifefit.survive(
        [3, 6, 6, 7, 10], [1, 1, 1, 0, 1], 0.9, conf_type="log").upper[0]


def test_options_by_their_documented_names_and_inference_printed():
    from statlibs import fitmodels, lifefit, tallygrid
    table = [[12, 5], [7, 9]]
    for flag in ("--lambda", "--lambda_"):
        r = cli("tallygrid", "cressie_read", flag, "1", "--json", stdin="12,5\n7,9\n")
        assert r.returncode == 0, r.stderr
        assert json.loads(r.stdout)["statistic"] == tallygrid.cressie_read(table, lambda_=1.0).statistic
    assert "--lambda LAMBDA" in cli("tallygrid", "--help").stdout
    r = cli("lifefit", "gehan", "--alternative", "greater", "--json",
            stdin="time,status,sample\n6,1,1\n6,0,1\n7,1,1\n1,1,2\n2,1,2\n3,0,2\n")
    assert json.loads(r.stdout)["pvalue"] == lifefit.gehan([6, 6, 7], [1, 0, 1], [1, 2, 3], [1, 1, 0],
                                                          alternative="greater").pvalue
    r = cli("fitmodels", "linear_regression", stdin="1,1,1\n3,1,2\n2,1,3\n5,1,4\n4,1,5\n")
    printed = dict(line.split(None, 1) for line in r.stdout.splitlines()
                   if not line.startswith(" ") and len(line.split()) > 1)
    expected = fitmodels.linear_regression([1, 3, 2, 5, 4], [[1, t] for t in range(1, 6)])
    assert float(printed["rsquared"]) == expected.rsquared
    assert [float(v) for v in printed["pvalues"].split()] == list(expected.pvalues)


def test_no_arguments_print_usage_and_exit_2():
    r = cli()
    assert r.returncode == 2 and r.stdout == ""
    assert r.stderr.startswith("usage: statlibs LIBRARY EXPORT")
