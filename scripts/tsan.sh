#!/usr/bin/env bash
# Builds the shared libraries and the thread test under ThreadSanitizer and
# runs that one test (every export from 16 threads at once).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan >/dev/null
ctest --preset tsan
