#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<library>/).

Each seed encodes one worked example (the README's and the headers'
examples, and the textbook tables the test suites use) in the byte layout the
targets read: the targets draw every choice with FuzzedDataProvider's
integral reads, which take bytes from the end of the input, most significant
byte first, and reduce them modulo the size of the range. The functions below
mirror the order in which each target draws its arguments; the first draw
picks the export by its place in the registry of exports
(tests/support/export_registry.h, in the order of each exports.list)."""
import math
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def registry(lib):
    """(name, role) of each export of a library, in the registry's order."""
    with open(os.path.join(ROOT, "tests", "support", "export_registry.h")) as f:
        return re.findall(r"X\(%s, (\w+), (\w+)\)" % lib, f.read())


class Seed:
    def __init__(self):
        self.consumed = []  # bytes in the order the target reads them

    def int(self, lo, hi, v):
        assert lo <= v <= hi
        span, x, nbytes = hi - lo, v - lo, 0
        while nbytes < 4 and (span >> (8 * nbytes)) > 0:
            nbytes += 1
        self.consumed += list(x.to_bytes(nbytes, "big")) if nbytes else []
        return self

    def bool(self, b):
        self.consumed.append(1 if b else 0)
        return self

    def value(self, x):
        # Input::Value, branch 6: the double's bits as a 64-bit integer.
        self.int(0, 7, 6)
        self.consumed += list(struct.pack(">d", x))
        return self

    def count(self, x):
        # Input::Count, branch 0: any value (below the limit).
        self.int(0, 5, 0)
        return self.value(x)

    def data(self):
        return bytes(reversed(self.consumed))


def pick(lib, name):
    """A seed whose first draw picks export `name` of `lib`."""
    names = [n for n, _ in registry(lib)]
    return Seed().int(0, len(names) - 1, names.index(name))


CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def write(lib, name, seed):
    folder = os.path.join(CORPUS, lib)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(seed.data())


def entropia():
    p = [0.25, 0.25, 0.25, 0.25]
    s = pick("entropia", "Entropy").int(-2, 64, 4).value(math.log(2))
    for x in p:
        s.bool(True).count(x)
    write("entropia", "entropy_uniform_bits", s)
    # Hutcheson's test on two samples of bird counts (proportions of 4 and 3
    # species, 100 and 80 birds), in nats.
    s = pick("entropia", "Hutcheson").int(-2, 64, 4).int(-2, 64, 3)
    s.bool(True).int(-2, 1000, 100).bool(True).int(-2, 1000, 80).value(1.0)
    for x in [0.4, 0.3, 0.2, 0.1]:
        s.bool(True).count(x)
    for x in [0.5, 0.25, 0.25]:
        s.bool(True).count(x)
    write("entropia", "hutcheson_two_samples", s)
    s = pick("entropia", "DispersionEntropy").int(-2, 64, 3).bool(True).int(-2, 1000, 50).value(1.0)
    for x in [0.5, 0.3, 0.2]:
        s.bool(True).count(x)
    write("entropia", "dispersion_entropy", s)
    write("entropia", "max_entropy_8_bits",
          pick("entropia", "MaxEntropy").int(-2**31, 2**31 - 1, 8).value(math.log(2)))
    for name in ["RelEntropy", "Surplus", "Organization"]:
        write("entropia", "index_" + name, pick("entropia", name).value(2.0).value(1.5))


def table(s, cells):
    for x in cells:
        s.bool(True).count(x)  # Table(): Count(1e9) branch
    return s


def tallygrid():
    # A 2 x 3 table (column-major) and a 3 x 3 square table.
    t23 = [10, 20, 30, 40, 50, 60]
    sq = [20, 5, 3, 10, 30, 5, 2, 8, 25]
    for name, role in registry("tallygrid"):
        if role == "SquareTableTest":
            write("tallygrid", name + "_3x3", table(pick("tallygrid", name).int(-1, 8, 3).int(-1, 8, 3), sq))
            continue
        s = pick("tallygrid", name).int(-1, 8, 2)
        if role == "MonteCarloExactTest":
            # Exact-test tables: cells through Count(1e5), branch 0.
            s.int(-1, 8, 2).bool(False).int(1, 64, 50)
            for x in [3, 1, 1, 3]:
                s.count(x)
            write("tallygrid", name + "_2x2", s)
            continue
        s.int(-1, 8, 3)
        if role == "TableCount":
            for x in t23:
                s.count(x)
            write("tallygrid", name + "_2x3", s)
            continue
        if role == "PowerDivergence":
            s.value(2.0 / 3.0)
        elif role == "HellingerDivergence":
            s.bool(False).value(0.5)
        write("tallygrid", name + "_2x3", table(s, t23))


def bellshape():
    # A sample of 11 values and Fisher's grouped frequencies.
    sample = [148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236]
    for name in [n for n, role in registry("bellshape") if role == "OneSampleTest"]:
        s = pick("bellshape", name).int(0, 9, 1).int(0, 64, len(sample))
        s.int(0, 2, 0).value(1.0).value(0.0)  # kind 0, scale, shift
        for x in sample:
            s.value(x)
        write("bellshape", name, s)
    s = pick("bellshape", "KolmogorovSimpleTest").int(0, 9, 1).int(0, 64, len(sample)).value(170.0)
    s.bool(False).value(25.0).int(0, 2, 0).value(1.0).value(0.0)
    for x in sample:
        s.value(x)
    write("bellshape", "kolmogorov_given_law", s)
    freq = [2, 5, 12, 20, 12, 6, 3]
    s = pick("bellshape", "ChiSquareFisherTest").int(-2, 16, len(freq))
    for x in freq:
        s.bool(True).count(x)
    s.bool(True)  # ascending midpoints
    write("bellshape", "grouped_chi_square", s)
    s = pick("bellshape", "VasicekTest").int(0, 9, 1).int(0, 64, len(sample)).bool(True).int(-2, 40, 3)
    s.int(0, 2, 0).value(1.0).value(0.0)
    for x in sample:
        s.value(x)
    write("bellshape", "vasicek_m3", s)
    # A 10 x 2 data matrix for the multivariate tests.
    matrix = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 1, 4, 3, 6, 5, 8, 7, 10, 12]
    for name in [n for n, role in registry("bellshape") if role == "MultivariateTest"]:
        s = pick("bellshape", name).int(0, 24, 10).int(-1, 6, 2)
        s.int(0, 2, 0).value(1.0).value(0.0)
        for x in matrix:
            s.value(x)
        write("bellshape", name, s)


def proxmap():
    # Four points of a unit square in the plane.
    square = [0, 0, 1, 0, 1, 1, 0, 1]
    s = pick("proxmap", "DifferenceMatrix").int(0, 10, 4).int(-1, 2, 1).int(-1, 4, 2).bool(False)
    for x in square:
        s.value(x)
    write("proxmap", "difference_matrix_square", s)
    d = math.sqrt(2.0)
    upper = [1, d, 1, 1, d, 1]  # (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)
    for export, name in [("ScalarMatrix", "scalar_matrix_square"), ("Torgerson", "torgerson_square")]:
        s = pick("proxmap", export).int(0, 10, 4).int(-1, 2, 1).bool(False)
        for x in upper:
            s.int(0, 5, 0).value(x)
        write("proxmap", name, s)
    s = pick("proxmap", "Kruskal").int(1, 10, 4).int(-1, 2, 1).int(0, 3, 2).int(-1, 7, 2).int(-2, 30, 20)
    s.bool(False).value(0.05).bool(True).bool(False)
    for x in [0, 0, 1, 0.1, 0.9, 1, 0, 1.2]:
        s.value(x)
    write("proxmap", "kruskal_square", s)


def lifefit():
    times = [2, 3, 3, 5, 6, 7, 8, 9, 10, 12]
    status = [1, 1, 0, 1, 1, 0, 1, 1, 1, 0]

    def sample(s, t=times, d=status):
        s.int(0, 2, 0)  # integer times
        for x in t:
            s.int(0, 12, x)
        return s

    def statuses(s, d=status):
        s.int(0, 7, 1)  # statuses 0 or 1
        for x in d:
            s.int(0, 1, x)
        return s

    # The target first draws whether to call a searched fit (one input in
    # kSearchedShare), then the export among those of that kind.
    with open(os.path.join(ROOT, "fuzz", "lifefit_fuzz.cpp")) as f:
        share = int(re.search(r"constexpr int kSearchedShare = (\d+);", f.read()).group(1))

    def pick_lifefit(name):
        roles = dict(registry("lifefit"))
        searched = roles[name] == "SearchedFit"
        kind = [n for n, r in registry("lifefit") if (r == "SearchedFit") == searched]
        return Seed().int(1, share, share if searched else 1).int(0, len(kind) - 1, kind.index(name))

    limits = {"OneParameterFit": 64, "TwoParameterFit": 64}
    for name, role in registry("lifefit"):
        if not name.endswith("Fitting"):
            continue
        top = limits.get(role, 16 if name == "GammaFitting" else 8)
        k = min(top, len(times))
        s = pick_lifefit(name).int(-1, top, k).int(-1, 24, 8)
        sample(s, times[:k]).int(0, 7, 1)  # then sorted
        statuses(s, status[:k])
        s.int(0, 3, 1).bool(False).value(1.0).bool(False).value(1.5)  # ascending grid 1, 2.5, ...
        write("lifefit", "fit_" + name[: -len("Fitting")].lower(), s)
    for export, name in [("Survive", "survive"), ("Hazard", "hazard")]:
        s = pick_lifefit(export).int(-1, 48, len(times)).bool(True)
        sample(s).int(0, 7, 1)
        statuses(s)
        write("lifefit", name, s)
    s = pick_lifefit("ChiSquareTest").int(-1, 32, 5)
    for x in [10, 20, 30, 25, 15]:
        s.count(x)
    for x in [12, 18, 28, 27, 15]:
        s.bool(True).count(x)
    write("lifefit", "chi_square_test", s)
    t2 = [1, 2, 4, 4, 6, 8, 11]
    d2 = [1, 1, 1, 0, 1, 1, 1]
    for export, name in [("CoxTest", "cox_test"), ("GehanTest", "gehan_test")]:
        s = pick_lifefit(export).int(-1, 32, len(times)).int(-1, 32, len(t2))
        sample(s)
        sample(s, t2)
        statuses(s)
        statuses(s, d2)
        write("lifefit", name, s)
    s = pick_lifefit("CoxHazard").int(-1, 24, len(times)).int(-1, 4, 1)
    sample(s)
    statuses(s)
    s.bool(True)
    for z in [0, 1, 0, 1, 1, 0, 1, 0, 1, 1]:
        s.int(-3, 3, z)
    write("lifefit", "cox_hazard", s)


def matrix(s, values):
    s.int(0, 2, 2)  # any doubles, taken exactly
    for x in values:
        s.value(x)
    return s


def fitmodels():
    # Six observations, intercept and one regressor.
    y = [1.0, 3.0, 2.0, 5.0, 4.0, 6.0]
    x = [1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6]
    s = pick("fitmodels", "LinearRegression").int(-1, 40, 6).int(-1, 5, 2)
    matrix(s, y)  # responses, kind 2
    write("fitmodels", "linear_regression", matrix(s, x))
    write("fitmodels", "durbin_watson", matrix(pick("fitmodels", "DurbinWatsonBetaPars").int(-1, 40, 6).int(-1, 5, 2), x))
    outcomes = {"Poisson": [0, 1, 2, 4, 3, 7], "Logistic": [0, 0, 1, 0, 1, 1], "Probit": [0, 0, 1, 0, 1, 1]}
    for model in ["Poisson", "Logistic", "Probit"]:
        s = pick("fitmodels", model + "Regression").int(-1, 40, 6).int(-1, 5, 2).int(-1, 50, 25)
        name = model.lower()
        matrix(s, outcomes[model])
        write("fitmodels", name + "_regression", matrix(s, x))
    # Nine rows of two variables in three groups of three.
    data = [1.0, 1.2, 0.8, 3.0, 3.3, 2.9, 5.1, 4.8, 5.2, 2.0, 2.4, 1.9, 1.0, 1.3, 0.7, 3.0, 3.5, 2.6]
    for name in ["fda", "lda", "cda"]:
        s = pick("fitmodels", name.upper()).int(-1, 40, 9).int(-1, 5, 2).int(0, 4, 3)
        for _ in range(3):
            s.int(0, 15, 1).int(1, 8, 3)
        for i in range(1, 10):
            s.int(0, 31, 1).int(1, 9, i)
        write("fitmodels", name, matrix(s, data))
    s = pick("fitmodels", "FDAClass").int(-1, 40, 0).int(-1, 5, 2).int(-1, 5, 2)
    matrix(s, [1.0, 2.0])
    write("fitmodels", "fda_class", matrix(s, [-1.0, 0.5, 0.2, -3.0, 1.0, 0.9]))
    s = pick("fitmodels", "CDAClass").int(-1, 40, 0).int(-1, 5, 2).int(-1, 5, 2)
    matrix(s, [1.0, 2.0])
    matrix(s, [0.0, 0.0, 2.0, 1.0])
    write("fitmodels", "cda_class", matrix(s, [0.0, 1.0, 0.0, 0.0, 0.0, 1.0]))
    s = pick("fitmodels", "LDAClass").int(-1, 40, 0).int(-1, 5, 2).int(-1, 5, 2)
    matrix(s, [1.0, 2.0])
    matrix(s, [1.0, 0.0, 0.0, 1.0, 2.0, 0.5, 0.5, 1.0])
    matrix(s, [0.0, 0.0, 2.0, 2.0])
    write("fitmodels", "lda_class", matrix(s, [1.0, 1.3]))


def check(committed):
    """Whether the seeds written now equal the committed ones, file by file."""
    def files(top):
        found = {}
        for folder, _, names in os.walk(top):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, top)] = f.read()
        return found
    now, then = files(CORPUS), files(committed)
    stale = sorted(k for k in set(now) | set(then) if now.get(k) != then.get(k))
    for name in stale:
        print("fuzz/corpus/%s differs from what make_seeds.py writes" % name)
    return not stale


if __name__ == "__main__":
    # --check: write the seeds into a scratch folder and compare them with the
    # committed corpus (a change of the registry's order moves every pick).
    checking = sys.argv[1:] == ["--check"]
    if checking:
        import tempfile
        scratch = tempfile.TemporaryDirectory()
        CORPUS = scratch.name
    for make in (entropia, tallygrid, bellshape, proxmap, lifefit, fitmodels):
        make()
    sys.exit(0 if not checking or check(os.path.join(ROOT, "fuzz", "corpus")) else 1)
