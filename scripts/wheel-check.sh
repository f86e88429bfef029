#!/usr/bin/env bash
# Builds the Python wheel from the source tree (the libraries built by CMake
# inside it), installs it into a new virtual environment that sees the system's
# numpy, and runs the package and its command line from outside the source
# tree with no PYTHONPATH and no library path. Then installs the source tree
# itself with pip, as the README says. Uses /usr/bin/python3 (Debian's, with
# python3-venv, python3-pip, python3-setuptools, python3-wheel, numpy), never
# whichever python3 comes first on PATH. Offline: no package index is asked.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
work="$root/build/wheel"
rm -rf "$work" build/python
mkdir -p "$work/outside"
version=$(sed -n 's/^project(statlibs VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

/usr/bin/python3 -m pip wheel --no-build-isolation --no-deps --no-index -q -w "$work/dist" .
wheel=$(ls "$work"/dist/statlibs-"$version"-*.whl)
# The licence in the package and in the wheel's metadata; every shared
# library the CMake build made, once, under its soname.
/usr/bin/python3 - "$wheel" build/python/temp.*/cmake/lib <<'PY'
import glob, os, re, subprocess, sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
assert "statlibs/LICENSE" in names and any(n.endswith(".dist-info/LICENSE") for n in names), names
built = set()
for path in glob.glob(os.path.join(sys.argv[2], "*.so*")):
    if not os.path.islink(path):
        out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
        built.add(re.search(r"Library soname: \[([^\]]+)\]", out).group(1))
shipped = {n[len("statlibs/lib/"):] for n in names if n.startswith("statlibs/lib/")}
assert shipped == built, (shipped, built)
for lib in ("entropia", "fitmodels", "lifefit", "bellshape", "tallygrid", "proxmap"):
    assert "lib%s.so.1" % lib in shipped, shipped
PY

/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --no-index -q "$wheel"
(cd "$work/outside" && env -u PYTHONPATH -u STATLIBS_LIBRARY_PATH -u LD_LIBRARY_PATH \
   "$work/venv/bin/python" "$root/tests/wheel/check_wheel.py" "$version")

# The README's command: pip install . into a fresh environment.
/usr/bin/python3 -m venv --system-site-packages "$work/venv-source"
"$work/venv-source/bin/python" -m pip install --no-build-isolation --no-index -q .
(cd "$work/outside" && env -u PYTHONPATH -u STATLIBS_LIBRARY_PATH -u LD_LIBRARY_PATH \
   "$work/venv-source/bin/python" "$root/tests/wheel/check_wheel.py" "$version")
