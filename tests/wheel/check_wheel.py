"""Run by the virtual environment's interpreter, from outside the source tree,
after the wheel is installed: the package, its libraries, its licence and
its command line, with no PYTHONPATH and no library path.

    venv/bin/python check_wheel.py VERSION
"""
import math
import os
import subprocess
import sys

VERSION = sys.argv[1]
for variable in ("PYTHONPATH", "STATLIBS_LIBRARY_PATH", "LD_LIBRARY_PATH"):
    assert variable not in os.environ, variable

import statlibs  # noqa: E402
from statlibs import _dist, bellshape, entropia, proxmap, tallygrid  # noqa: E402

package = os.path.dirname(os.path.abspath(statlibs.__file__))
assert package.startswith(sys.prefix), (package, sys.prefix)
assert statlibs.__version__ == VERSION, statlibs.__version__
assert os.path.isfile(os.path.join(package, "LICENSE"))
assert [why for _, why in statlibs.search_directories()] == ["installed"], statlibs.search_directories()

# Every library of the suite loads from the package's own lib/.
for name in statlibs.LIBRARIES + ("statlibs_support",):
    lib = statlibs._core.library(name)
    assert os.path.dirname(lib._name) == os.path.join(package, "lib"), lib._name

# Shapiro and Wilk (1965), Biometrika 52, p. 607: the weights of eleven men
# give W = 0.79, significant at the 1 % level (P = 0.009).
WEIGHTS = [148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236]
r = bellshape.shapiro_wilk(WEIGHTS)
assert (round(r.statistic, 2), round(r.probability, 3)) == (0.79, 0.009), r
# Closed forms: the uniform distribution on four categories has 2 bits; rows
# in proportion give a chi-square of 0; two points 5 apart (3-4-5).
assert abs(entropia.entropy([0.25] * 4, unit=math.log(2)) - 2.0) < 1e-15
r = tallygrid.chi_square([[1, 3], [2, 6]])
assert (r.statistic, r.df) == (0.0, 1), r
assert _dist.norm_sf(0.0) == 0.5
assert abs(proxmap.difference_matrix([[0.0, 0.0], [3.0, 4.0]])[0, 1] - 5.0) < 1e-15

# The command line installed as a console script in the environment.
statlibs_command = os.path.join(os.path.dirname(sys.executable), "statlibs")
out = subprocess.run([statlibs_command, "--version"], check=True, capture_output=True, text=True).stdout
assert out == "statlibs %s\n" % VERSION, out
out = subprocess.run([statlibs_command, "bellshape", "shapiro_wilk", "--json"], check=True,
                     capture_output=True, text=True,
                     input="\n".join(str(w) for w in WEIGHTS) + "\n").stdout
assert '"statistic": 0.78' in out, out
print("wheel: statlibs %s from %s" % (VERSION, package))
