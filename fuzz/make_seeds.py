#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<library>/).

Each seed encodes one worked example (the README's and the headers'
examples, and the textbook tables the test suites use) in the byte layout the
targets read: the targets draw every choice with FuzzedDataProvider's
integral reads, which take bytes from the end of the input, most significant
byte first, and reduce them modulo the size of the range. The functions below
mirror the order in which each target draws its arguments."""
import math
import os
import struct
import sys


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


def write(lib, name, seed):
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", lib)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(seed.data())


def entropia():
    p = [0.25, 0.25, 0.25, 0.25]
    s = Seed().int(0, 4, 0).int(-2, 64, 4).value(math.log(2))
    for x in p:
        s.bool(True).count(x)
    write("entropia", "entropy_uniform_bits", s)
    # Hutcheson's test on two samples of bird counts (proportions of 4 and 3
    # species, 100 and 80 birds), in nats.
    s = Seed().int(0, 4, 2).int(-2, 64, 4).int(-2, 64, 3)
    s.bool(True).int(-2, 1000, 100).bool(True).int(-2, 1000, 80).value(1.0)
    for x in [0.4, 0.3, 0.2, 0.1]:
        s.bool(True).count(x)
    for x in [0.5, 0.25, 0.25]:
        s.bool(True).count(x)
    write("entropia", "hutcheson_two_samples", s)
    s = Seed().int(0, 4, 1).int(-2, 64, 3).bool(True).int(-2, 1000, 50).value(1.0)
    for x in [0.5, 0.3, 0.2]:
        s.bool(True).count(x)
    write("entropia", "dispersion_entropy", s)
    write("entropia", "max_entropy_8_bits", Seed().int(0, 4, 3).int(-2**31, 2**31 - 1, 8).value(math.log(2)))
    write("entropia", "indices", Seed().int(0, 4, 4).value(2.0).value(1.5))


def table(s, cells):
    for x in cells:
        s.bool(True).count(x)  # Table(): Count(1e9) branch
    return s


def tallygrid():
    # A 2 x 3 table (column-major) and a 3 x 3 square table.
    t23 = [10, 20, 30, 40, 50, 60]
    sq = [20, 5, 3, 10, 30, 5, 2, 8, 25]
    for which, name in [(0, "divergence_2x3"), (3, "association_2x3"), (4, "somers_2x3")]:
        write("tallygrid", name, table(Seed().int(0, 10, which).int(-1, 8, 2).int(-1, 8, 3), t23))
    write("tallygrid", "cressie_read_2x3",
          table(Seed().int(0, 10, 1).int(-1, 8, 2).int(-1, 8, 3).value(2.0 / 3.0), t23))
    write("tallygrid", "hellinger_2x3",
          table(Seed().int(0, 10, 2).int(-1, 8, 2).int(-1, 8, 3).bool(False).value(0.5), t23))
    for which, name in [(5, "bowker_3x3"), (6, "stuart_maxwell_3x3"), (7, "bhapkar_3x3")]:
        write("tallygrid", name, table(Seed().int(0, 10, which).int(-1, 8, 3).int(-1, 8, 3), sq))
    # Exact-test tables: cells through Count(1e4), branch 0.
    s = Seed().int(0, 10, 8).int(-1, 8, 2).int(-1, 8, 2).bool(False).int(1, 64, 50)
    for x in [3, 1, 1, 3]:
        s.count(x)
    write("tallygrid", "freeman_halton_2x2", s)
    s = Seed().int(0, 10, 10).int(-1, 8, 2).int(-1, 8, 3)
    for x in t23:
        s.count(x)
    write("tallygrid", "gail_mantel_2x3", s)


def bellshape():
    # A sample of 11 values and Fisher's grouped frequencies.
    sample = [148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236]
    for which in range(12):  # the one-sample tests in the target's order
        s = Seed().int(0, 15, which).int(0, 9, 1).int(0, 64, len(sample))
        s.int(0, 2, 0).value(1.0).value(0.0)  # kind 0, scale, shift
        for x in sample:
            s.value(x)
        write("bellshape", "one_sample_%02d" % which, s)
    s = Seed().int(0, 15, 12).int(0, 9, 1).int(0, 64, len(sample)).value(170.0)
    s.bool(False).value(25.0).int(0, 2, 0).value(1.0).value(0.0)
    for x in sample:
        s.value(x)
    write("bellshape", "kolmogorov_given_law", s)
    freq = [2, 5, 12, 20, 12, 6, 3]
    s = Seed().int(0, 15, 13).int(-2, 16, len(freq))
    for x in freq:
        s.bool(True).count(x)
    s.bool(True)  # ascending midpoints
    write("bellshape", "grouped_chi_square", s)
    s = Seed().int(0, 15, 14).int(0, 9, 1).int(0, 64, len(sample)).bool(True).int(-2, 40, 3)
    s.int(0, 2, 0).value(1.0).value(0.0)
    for x in sample:
        s.value(x)
    write("bellshape", "vasicek_m3", s)
    # A 10 x 2 data matrix for the multivariate tests.
    matrix = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 1, 4, 3, 6, 5, 8, 7, 10, 12]
    for t in range(3):
        s = Seed().int(0, 15, 15).int(0, 2, t).int(0, 24, 10).int(-1, 6, 2)
        s.int(0, 2, 0).value(1.0).value(0.0)
        for x in matrix:
            s.value(x)
        write("bellshape", "multivariate_%d" % t, s)


def proxmap():
    # Four points of a unit square in the plane.
    square = [0, 0, 1, 0, 1, 1, 0, 1]
    s = Seed().int(0, 3, 0).int(0, 10, 4).int(-1, 2, 1).int(-1, 4, 2).bool(False)
    for x in square:
        s.value(x)
    write("proxmap", "difference_matrix_square", s)
    d = math.sqrt(2.0)
    upper = [1, d, 1, 1, d, 1]  # (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)
    for which, name in [(1, "scalar_matrix_square"), (2, "torgerson_square")]:
        s = Seed().int(0, 3, which).int(0, 10, 4).int(-1, 2, 1).bool(False)
        for x in upper:
            s.int(0, 5, 0).value(x)
        write("proxmap", name, s)
    s = Seed().int(0, 3, 3).int(1, 10, 4).int(-1, 2, 1).int(0, 3, 2).int(-1, 7, 2).int(-2, 30, 20)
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

    limits = [64, 64, 64, 64, 16, 8, 8]
    names = ["exp", "rayleigh", "weibull", "gompertz", "gamma", "lognormal", "loglogistic"]
    for which, (name, top) in enumerate(zip(names, limits)):
        k = min(top, len(times))
        s = Seed().int(0, 12, which).int(-1, top, k).int(-1, 24, 8)
        sample(s, times[:k]).int(0, 7, 1)  # then sorted
        statuses(s, status[:k])
        s.int(0, 3, 1).bool(False).value(1.0).bool(False).value(1.5)  # ascending grid 1, 2.5, ...
        write("lifefit", "fit_" + name, s)
    for which, name in [(7, "survive"), (8, "hazard")]:
        s = Seed().int(0, 12, which).int(-1, 48, len(times)).bool(True)
        sample(s).int(0, 7, 1)
        statuses(s)
        write("lifefit", name, s)
    s = Seed().int(0, 12, 9).int(-1, 32, 5)
    for x in [10, 20, 30, 25, 15]:
        s.count(x)
    for x in [12, 18, 28, 27, 15]:
        s.bool(True).count(x)
    write("lifefit", "chi_square_test", s)
    t2 = [1, 2, 4, 4, 6, 8, 11]
    d2 = [1, 1, 1, 0, 1, 1, 1]
    for which, name in [(10, "cox_test"), (11, "gehan_test")]:
        s = Seed().int(0, 12, which).int(-1, 32, len(times)).int(-1, 32, len(t2))
        sample(s)
        sample(s, t2)
        statuses(s)
        statuses(s, d2)
        write("lifefit", name, s)
    s = Seed().int(0, 12, 12).int(-1, 24, len(times)).int(-1, 4, 1)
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
    s = Seed().int(0, 10, 0).int(-1, 40, 6).int(-1, 5, 2)
    matrix(s, y)  # responses, kind 2
    write("fitmodels", "linear_regression", matrix(s, x))
    write("fitmodels", "durbin_watson", matrix(Seed().int(0, 10, 1).int(-1, 40, 6).int(-1, 5, 2), x))
    outcomes = {2: [0, 1, 2, 4, 3, 7], 3: [0, 0, 1, 0, 1, 1], 4: [0, 0, 1, 0, 1, 1]}
    for which, name in [(2, "poisson"), (3, "logistic"), (4, "probit")]:
        s = Seed().int(0, 10, which).int(-1, 40, 6).int(-1, 5, 2).int(-1, 50, 25)
        matrix(s, outcomes[which])
        write("fitmodels", name + "_regression", matrix(s, x))
    # Nine rows of two variables in three groups of three.
    data = [1.0, 1.2, 0.8, 3.0, 3.3, 2.9, 5.1, 4.8, 5.2, 2.0, 2.4, 1.9, 1.0, 1.3, 0.7, 3.0, 3.5, 2.6]
    for which, name in [(5, "fda"), (6, "lda"), (7, "cda")]:
        s = Seed().int(0, 10, which).int(-1, 40, 9).int(-1, 5, 2).int(0, 4, 3)
        for _ in range(3):
            s.int(0, 15, 1).int(1, 8, 3)
        for i in range(1, 10):
            s.int(0, 31, 1).int(1, 9, i)
        write("fitmodels", name, matrix(s, data))
    s = Seed().int(0, 10, 8).int(-1, 40, 0).int(-1, 5, 2).int(-1, 5, 2)
    matrix(s, [1.0, 2.0])
    write("fitmodels", "fda_class", matrix(s, [-1.0, 0.5, 0.2, -3.0, 1.0, 0.9]))
    s = Seed().int(0, 10, 9).int(-1, 40, 0).int(-1, 5, 2).int(-1, 5, 2)
    matrix(s, [1.0, 2.0])
    matrix(s, [0.0, 0.0, 2.0, 1.0])
    write("fitmodels", "cda_class", matrix(s, [0.0, 1.0, 0.0, 0.0, 0.0, 1.0]))
    s = Seed().int(0, 10, 10).int(-1, 40, 0).int(-1, 5, 2).int(-1, 5, 2)
    matrix(s, [1.0, 2.0])
    matrix(s, [1.0, 0.0, 0.0, 1.0, 2.0, 0.5, 0.5, 1.0])
    matrix(s, [0.0, 0.0, 2.0, 2.0])
    write("fitmodels", "lda_class", matrix(s, [1.0, 1.3]))


if __name__ == "__main__":
    for make in (entropia, tallygrid, bellshape, proxmap, lifefit, fitmodels):
        make()
    sys.exit(0)
