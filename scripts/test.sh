#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice, a release build and a
# debug build under AddressSanitizer and UndefinedBehaviorSanitizer, builds and
# installs the Python wheel, runs the thread test under ThreadSanitizer and the
# fuzz targets, then checks the 32-bit Windows cross build and runs it under
# Wine, and the WebAssembly build under node and in headless Chromium. On two
# cores it takes about nine minutes once the packages are in place (the
# README's quick start lists each stage's time).
#
# scripts/install-deps.sh first installs with apt-get whatever is missing of:
# g++, make, cmake, binutils, libgtest-dev, pkg-config, clang-14,
# libfuzzer-14-dev, libclang-rt-14-dev, python3 with python3-numpy,
# python3-pytest, python3-matplotlib, python3-pip, python3-setuptools,
# python3-wheel and python3-venv; and for the Windows stage g++-mingw-w64-i686,
# wine, wine32:i386 (adding the i386 architecture) and googletest; and for the
# WebAssembly stage emscripten, nodejs, npm, chromium and libc++-14-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --workflow --preset release
cmake --workflow --preset sanitize
# The Python wheel (libraries built by CMake inside it) installed into fresh
# virtual environments and run from outside the tree; pip install . likewise.
bash scripts/wheel-check.sh
# Every export from 16 threads at once, under ThreadSanitizer.
bash scripts/tsan.sh
# Each library's fuzz target for a bounded time (clang, libFuzzer, ASan+UBSan).
bash scripts/fuzz.sh
# The same sources as 32-bit Windows DLLs (MinGW-w64 cross build): stdcall
# symbols carry the listed argument bytes, DLLs export exactly the plain names.
bash scripts/windows-check.sh
# The DLLs run under Wine: every export called by name with its stdcall frame
# checked, its values compared with the Linux build, and the unit tests.
bash scripts/windows-run.sh
# The same sources as WebAssembly modules: the test suites under node, values
# against the native build, the npm package packed, installed and called, the
# web page driven in headless Chromium; a clang/libc++ build to the last bit.
bash scripts/wasm.sh
