#!/usr/bin/env python3
"""The two checkers of the Windows stage must reject what they exist to catch:
the cross-build comparison (compare.py) and the macro declarations
(scripts/vba_declarations.py)."""
import importlib.util
import pathlib
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent


def load(name, path):
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


compare = load("compare", HERE / "compare.py")
vba = load("vba_declarations", ROOT / "scripts" / "vba_declarations.py")


class ValueComparison(unittest.TestCase):
    # (native, windows, limit, agrees); 0.1 is 0x1.999999999999ap-4, so the
    # hexadecimal neighbours below are 4 and 5 ulps away.
    CASES = [
        (repr(0.1), repr(0.1), 4, True),
        (repr(0.1), repr(float.fromhex("0x1.999999999999ep-4")), 4, True),
        (repr(0.1), repr(float.fromhex("0x1.999999999999fp-4")), 4, False),
        (repr(0.1), repr(float.fromhex("0x1.9999999999996p-4")), 4, True),
        (repr(0.1), repr(float.fromhex("0x1.9999999999995p-4")), 16, True),
        ("-0", "0", 4, True),
        ("1e-320", "-1e-320", 4, False),  # opposite signs, far apart in ulps
        ("nan", "-nan", 4, True),
        ("nan", "0", 4, False),
        ("inf", "1.7976931348623157e+308", 4, False),
        ("-inf", "-inf", 4, True),
        ("3", "4", 4, False),  # statuses and counts
        ("3", "3", 4, True),
    ]

    def test_table(self):
        for native, windows, limit, agrees in self.CASES:
            with self.subTest(native=native, windows=windows):
                self.assertEqual(compare.same(native, windows, limit)[0], agrees)


class OutputComparison(unittest.TestCase):
    def run_compare(self, native, windows, exports):
        with tempfile.TemporaryDirectory() as d:
            d = pathlib.Path(d)
            (d / "lib").mkdir()
            (d / "lib" / "exports.list").write_text("".join(f"{e} 8 double\n" for e in exports))
            (d / "n.txt").write_text(native)
            (d / "w.txt").write_text(windows)
            return compare.main(["compare.py", str(d / "n.txt"), str(d / "w.txt"), str(d / "lib")])

    def test_outputs(self):
        frame = "frame lib A calls=1 bytes=8 faults=0\n"
        cases = [
            ("agreeing", "A x 1.5\n", "A x 1.5\n" + frame, ["A"], 0),
            ("a fault in the frame", "A x 1.5\n", "A x 1.5\nframe lib A calls=1 bytes=8 faults=1\n", ["A"], 1),
            ("a listed export without values", "A x 1.5\n", "A x 1.5\n" + frame, ["A", "B"], 1),
            ("a value missing on one side", "A x 1.5\nA y 2\n", "A x 1.5\n" + frame, ["A"], 1),
            ("a value out of step", "A x 1.5\n", "A y 1.5\n" + frame, ["A"], 1),
        ]
        for what, native, windows, exports, status in cases:
            with self.subTest(what):
                self.assertEqual(self.run_compare(native, windows, exports), status)


class EveryPlatformToTheLastBit(unittest.TestCase):
    """Windows, WebAssembly and the clang/libc++ build must all give the
    native bits: one ulp apart fails on each of them."""

    def test_one_ulp_fails_everywhere(self):
        frame = "frame lib A calls=1 bytes=8 faults=0\n"
        with tempfile.TemporaryDirectory() as d:
            d = pathlib.Path(d)
            (d / "lib").mkdir()
            (d / "lib" / "exports.list").write_text("A 8 double\n")
            (d / "n.txt").write_text("A x 0.1\n")
            (d / "o.txt").write_text("A x %r\n" % float.fromhex("0x1.999999999999bp-4") + frame)
            (d / "s.txt").write_text("A x 0.1\n" + frame)
            for platform in ("windows", "wasm", "exact"):
                with self.subTest(platform):
                    def status(other):
                        return compare.main(["compare.py", "--platform", platform, str(d / "n.txt"),
                                             str(d / other), str(d / "lib")])
                    self.assertEqual(status("o.txt"), 1)
                    self.assertEqual(status("s.txt"), 0)


class MacroDeclarations(unittest.TestCase):
    def test_parameters(self):
        cases = [
            # (result, parameters, declaration, stack bytes)
            ("double", ["const double* data", "int n", "double* probability"],
             'Declare Function F Lib "x.dll" (ByRef data As Double, ByVal n As Long, '
             'ByRef probability As Double) As Double', 12),
            ("int", ["double* points", "int* iterations", "double step"],
             'Declare Function F Lib "x.dll" (ByRef points As Double, ByRef iterations As Long, '
             'ByVal step_ As Double) As Long', 16),
            ("void", ["const double* p", "int n", "int N"],
             'Declare Sub F Lib "x.dll" (ByRef p As Double, ByVal n As Long, ByVal N_ As Long)', 12),
            ("double", ["const double* table", "double* chiSquare"],
             'Declare Function F Lib "x.dll" (ByRef table As Double, ByRef chiSquare_ As Double) As Double', 8),
        ]
        for result, params, text, stack in cases:
            with self.subTest(text):
                got = vba.declaration("x", "F", result, params, {"chisquare"})
                self.assertEqual(got[0], text)
                self.assertEqual(got[1], stack)

    def test_unmappable_parameter(self):
        with self.assertRaises(ValueError):
            vba.declaration("x", "F", "double", ["const char* name"], set())

    def test_the_tree_is_consistent(self):
        _, problems = vba.generate()
        self.assertEqual(problems, [])


if __name__ == "__main__":
    unittest.main()
