"""Builds the Python package with the shared libraries inside it.

    /usr/bin/python3 -m pip install --no-build-isolation .
    /usr/bin/python3 -m pip wheel --no-build-isolation --no-deps -w dist .

The libraries are built with CMake (release, no tests, no example host) in
the build folder setuptools gives; every shared library the project puts in
its lib/ folder goes into the package as statlibs/lib/<soname>, built with
the run path $ORIGIN so that a library that needs another one finds it
beside itself. The package's version is the CMake project's version.
Needs CMake and a C/C++ compiler (scripts/install-deps.sh); Linux only.
"""
import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\(\s*statlibs\s+VERSION\s+([0-9.]+)", f.read())
    if not m:
        raise RuntimeError("CMakeLists.txt: no project(statlibs VERSION ...)")
    return m.group(1)


def soname(path):
    """The DT_SONAME of an ELF shared library (None when it has none)."""
    out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
    m = re.search(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", out)
    return m.group(1) if m else None


class BuildWithLibraries(build_py):
    """build_py, then the CMake build of the libraries into the package."""

    def run(self):
        super().run()
        if sys.platform != "linux":
            raise RuntimeError("the wheel build supports Linux only (Windows: see docs/windows.md)")
        version = project_version()
        build_temp = os.path.join(os.path.abspath(self.get_finalized_command("build").build_temp), "cmake")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(4, os.cpu_count() or 1))
        subprocess.run(["cmake", "-S", ROOT, "-B", build_temp, "-DCMAKE_BUILD_TYPE=Release",
                        "-DSTATLIBS_BUILD_TESTS=OFF", "-DSTATLIBS_BUILD_EXAMPLES=OFF",
                        "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON", "-DCMAKE_INSTALL_RPATH=$ORIGIN"],
                       check=True)
        subprocess.run(["cmake", "--build", build_temp, "-j", jobs], check=True)

        package = os.path.join(os.path.abspath(self.build_lib), "statlibs")
        lib_dir = os.path.join(package, "lib")
        shutil.rmtree(lib_dir, ignore_errors=True)
        os.makedirs(lib_dir)
        # Each library once: the real file under the name the loader and other
        # libraries ask for (its soname); the unversioned links are not needed.
        shipped = []
        for path in sorted(glob.glob(os.path.join(build_temp, "lib", "*.so*"))):
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            name = soname(path) or os.path.basename(path)
            shutil.copy2(path, os.path.join(lib_dir, name))
            shipped.append(name)
        if not shipped:
            raise RuntimeError("the CMake build put no shared library in %s/lib" % build_temp)
        with open(os.path.join(package, "_installed.py"), "w", encoding="utf-8") as f:
            f.write("# Written by the wheel build: the library directory, relative to this package,\n"
                    "# and the suite's version.\nLIBRARY_DIR = \"lib\"\nVERSION = \"%s\"\n" % version)
        shutil.copy2(os.path.join(ROOT, "LICENSE"), os.path.join(package, "LICENSE"))
        print("statlibs %s: packaged %s" % (version, ", ".join(shipped)))


class BinaryDistribution(Distribution):
    """The package holds native libraries: a platform wheel, not a pure one."""

    def has_ext_modules(self):
        return True


with open(os.path.join(ROOT, "python", "statlibs", "__init__.py"), encoding="utf-8") as f:
    summary = f.read().split('"""')[1].strip().split("\n")[0]

setup(
    name="statlibs",
    version=project_version(),
    description=summary,
    license="BSD-3-Clause",
    license_files=["LICENSE"],
    python_requires=">=3.8",
    install_requires=["numpy"],
    extras_require={"plots": ["matplotlib"]},
    package_dir={"": "python"},
    packages=["statlibs"],
    entry_points={"console_scripts": ["statlibs = statlibs.cli:main"]},
    cmdclass={"build_py": BuildWithLibraries},
    distclass=BinaryDistribution,
    zip_safe=False,
)
