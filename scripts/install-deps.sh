#!/usr/bin/env bash
# Installs what building and testing the suite needs, on a Debian machine,
# when it is missing: a C/C++ compiler, CMake, binutils (nm), GoogleTest,
# pkg-config, Python 3 with numpy, pytest and matplotlib.
set -euo pipefail

packages=()
command -v g++ >/dev/null 2>&1 || packages+=(g++)
command -v gcc >/dev/null 2>&1 || packages+=(gcc)
command -v make >/dev/null 2>&1 || packages+=(make)
command -v cmake >/dev/null 2>&1 || packages+=(cmake)
command -v nm >/dev/null 2>&1 || packages+=(binutils)
[ -f /usr/include/gtest/gtest.h ] || packages+=(libgtest-dev)
# The Python package, its tests and plots, and the pkg-config install test.
command -v pkg-config >/dev/null 2>&1 || packages+=(pkg-config)
[ -x /usr/bin/python3 ] || packages+=(python3)
for module in numpy pytest matplotlib; do
  /usr/bin/python3 -c "import $module" >/dev/null 2>&1 || packages+=("python3-$module")
done
if [ "${1:-}" = "--bench" ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || packages+=(libbenchmark-dev)
fi

if [ ${#packages[@]} -gt 0 ]; then
  echo "installing: ${packages[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${packages[@]}"
fi
