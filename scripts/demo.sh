#!/usr/bin/env bash
# Builds the six libraries and runs the example host, which loads each one by
# file name and calls its exports on small examples.
# Needs only a C/C++ compiler and CMake (installed with apt-get when missing);
# the tests are not configured, so GoogleTest is not needed either.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --demo
cmake --preset release -DSTATLIBS_BUILD_TESTS=OFF
cmake --build --preset release --target statlibs_host
build/release/bin/statlibs_host build/release/lib
