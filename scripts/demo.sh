#!/usr/bin/env bash
# Builds the six libraries and runs the example host, which loads each one by
# file name and calls its exports on small examples.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target statlibs_host
build/release/bin/statlibs_host build/release/lib
