#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice, a release build and a
# debug build under AddressSanitizer and UndefinedBehaviorSanitizer, then
# checks the 32-bit Windows cross build and runs it under Wine, and the
# WebAssembly build under node and in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --workflow --preset release
cmake --workflow --preset sanitize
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
