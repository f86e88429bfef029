#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: a release build, then
# a debug build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --workflow --preset release
cmake --workflow --preset sanitize
