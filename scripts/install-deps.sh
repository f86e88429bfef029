#!/usr/bin/env bash
# Installs what building and testing the suite needs, on a Debian machine,
# when it is missing: a C/C++ compiler, CMake, binutils (nm), GoogleTest,
# pkg-config, Python 3 with numpy, pytest and matplotlib, and what pip needs
# to build and install the wheel offline (pip, setuptools, wheel, venv), and
# the tools of the WebAssembly stage, and Dask (dask, distributed) for
# statlibs.dask and its tests.
#
#   bash scripts/install-deps.sh           # everything scripts/test.sh needs
#   bash scripts/install-deps.sh --demo    # only the compiler and CMake (scripts/demo.sh)
#   bash scripts/install-deps.sh --bench   # everything, and Google Benchmark
set -euo pipefail

install() {
  echo "installing: $*"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$@"
}

packages=()
command -v g++ >/dev/null 2>&1 || packages+=(g++)
command -v gcc >/dev/null 2>&1 || packages+=(gcc)
command -v make >/dev/null 2>&1 || packages+=(make)
command -v cmake >/dev/null 2>&1 || packages+=(cmake)
if [ "${1:-}" = "--demo" ]; then
  [ ${#packages[@]} -eq 0 ] || install "${packages[@]}"
  exit 0
fi
command -v nm >/dev/null 2>&1 || packages+=(binutils)
[ -f /usr/include/gtest/gtest.h ] || packages+=(libgtest-dev)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
command -v clang++-14 >/dev/null 2>&1 || packages+=(clang-14)
[ -f /usr/lib/llvm-14/lib/libFuzzer.a ] || packages+=(libfuzzer-14-dev)
ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || packages+=(libclang-rt-14-dev)
# The Python package, its tests and plots, and the pkg-config install test.
command -v pkg-config >/dev/null 2>&1 || packages+=(pkg-config)
[ -x /usr/bin/python3 ] || packages+=(python3)
for module in numpy pytest matplotlib pip setuptools wheel dask distributed; do
  /usr/bin/python3 -c "import $module" >/dev/null 2>&1 || packages+=("python3-$module")
done
# The wheel test's virtual environments (Debian keeps ensurepip in python3-venv).
/usr/bin/python3 -c "import ensurepip" >/dev/null 2>&1 || packages+=(python3-venv)
# pandas: labelled input and results in the Python tests (the package itself
# needs it only when it is given pandas objects).
/usr/bin/python3 -c "import pandas" >/dev/null 2>&1 || packages+=(python3-pandas)
# The WebAssembly stage (scripts/wasm.sh): Emscripten, node with npm (the
# package's tests and tools), Chromium for the web page, libc++ for the
# clang/libc++ comparison build.
command -v emcc >/dev/null 2>&1 || packages+=(emscripten)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
command -v chromium >/dev/null 2>&1 || packages+=(chromium)
[ -f /usr/lib/llvm-14/include/c++/v1/algorithm ] || packages+=(libc++-14-dev libc++abi-14-dev)
[ -f /usr/src/googletest/CMakeLists.txt ] || packages+=(googletest)
if [ "${1:-}" = "--bench" ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || packages+=(libbenchmark-dev)
fi

[ ${#packages[@]} -eq 0 ] || install "${packages[@]}"

# The 32-bit Windows stage (scripts/windows-check.sh, scripts/windows-run.sh):
# MinGW-w64, Wine with its 32-bit half, GoogleTest's sources for the cross
# build, Python for the comparison of the two builds' results.
windows=()
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || windows+=(g++-mingw-w64-i686)
command -v wine >/dev/null 2>&1 || windows+=(wine)
dpkg -s wine32:i386 >/dev/null 2>&1 || windows+=(wine32:i386)
[ -f /usr/src/googletest/CMakeLists.txt ] || windows+=(googletest)
command -v python3 >/dev/null 2>&1 || windows+=(python3)
if [ ${#windows[@]} -gt 0 ]; then
  echo "installing: ${windows[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${windows[@]}"
fi
