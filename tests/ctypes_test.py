"""Calls exports from Python through ctypes, as a host program would: loads
each library by file name and checks a few closed-form results.

    python3 ctypes_test.py <directory holding the .so files>
"""
import ctypes
import math
import os
import sys
import unittest

LIBDIR = sys.argv.pop(1) if len(sys.argv) > 1 else "."


def load(name):
    return ctypes.CDLL(os.path.join(LIBDIR, "lib%s.so" % name))


def doubles(*values):
    return (ctypes.c_double * len(values))(*values)


class CtypesHost(unittest.TestCase):
    def test_entropy_of_uniform_distribution_is_two_bits(self):
        lib = load("entropia")
        lib.Entropy.restype = ctypes.c_double
        lib.Entropy.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_int, ctypes.c_double]
        self.assertAlmostEqual(lib.Entropy(doubles(0.25, 0.25, 0.25, 0.25), 4, math.log(2)), 2.0, 15)

    def test_hutcheson_writes_through_out_pointers(self):
        lib = load("entropia")
        lib.Hutcheson.restype = None
        t, prob = ctypes.c_double(-1.0), ctypes.c_double(-1.0)
        p = doubles(0.5, 0.5)
        lib.Hutcheson(p, 2, 10, p, 2, 10, ctypes.c_double(1.0), ctypes.byref(t), ctypes.byref(prob))
        # identical samples: t = 0 and the lower-tail t probability 1/2
        self.assertEqual(t.value, 0.0)
        self.assertEqual(prob.value, 0.5)

    def test_chi_square_of_proportional_table_is_zero(self):
        lib = load("tallygrid")
        lib.ChiSquare.restype = ctypes.c_double
        table = doubles(1.0, 2.0, 3.0, 6.0)  # column-major 2 x 2, rows (1, 3) and (2, 6)
        self.assertAlmostEqual(lib.ChiSquare(table, 2, 2), 0.0, 12)

    def test_torgerson_status_and_outputs(self):
        lib = load("proxmap")
        lib.ScalarMatrix.restype = None
        lib.Torgerson.restype = ctypes.c_int
        # three points on a line at 0, 3 and 5: their distances, doubly centred
        d = doubles(0, 3, 5, 3, 0, 2, 5, 2, 0)
        b = doubles(*([0.0] * 9))
        lib.ScalarMatrix(d, b, 3)
        coords, values, count = doubles(*([0.0] * 9)), doubles(0, 0, 0), ctypes.c_int(-1)
        status = lib.Torgerson(b, 3, coords, values, ctypes.byref(count))
        self.assertEqual(status, 0)
        # one positive eigenvalue: the centred points' sum of squares
        # (8/3)^2 + (1/3)^2 + (7/3)^2 = 114/9
        self.assertAlmostEqual(values[0], 114.0 / 9.0, 9)

    def test_least_squares_mean_model_and_int_outputs(self):
        lib = load("fitmodels")
        lib.LinearRegression.restype = ctypes.c_int
        y, ones = doubles(3, 5, 4, 8, 10), doubles(1, 1, 1, 1, 1)
        b, inv, root, h = doubles(0), doubles(0), doubles(0), doubles(*([0.0] * 5))
        self.assertEqual(lib.LinearRegression(y, ones, b, 1, 5, inv, h, root), 0)
        self.assertAlmostEqual(b[0], 6.0, 14)  # the mean
        self.assertAlmostEqual(h[4], 0.2, 15)  # every leverage 1/n
        # a fitted FDA model classifies through an int out-pointer
        data = doubles(1, 2, 3, 5, 7, 9)
        sizes, rows = (ctypes.c_int * 2)(3, 3), (ctypes.c_int * 6)(1, 2, 3, 4, 5, 6)
        functions = doubles(0, 0, 0, 0)
        self.assertEqual(lib.FDA(data, 6, 1, sizes, 2, rows, functions), 0)
        group, posterior = ctypes.c_int(0), ctypes.c_double(0)
        self.assertEqual(lib.FDAClass(doubles(8.0), functions, 1, 2, ctypes.byref(group),
                                      ctypes.byref(posterior)), 0)
        self.assertEqual(group.value, 2)
        self.assertGreater(posterior.value, 0.5)


if __name__ == "__main__":
    unittest.main()
