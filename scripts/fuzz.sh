#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for a bounded
# time, starting from its committed seed corpus (fuzz/corpus/<library>/).
#   FUZZ_SECONDS   seconds per target (default 25)
#   FUZZ_TARGETS   libraries whose targets to run (default: all built)
# A run stops at the first broken contract, sanitizer report or input that
# takes longer than FUZZ_TIMEOUT seconds (default 10); the input is saved
# under build/fuzz/artifacts/ and the script fails. Inputs that found new
# coverage go to build/fuzz/corpus/<library>/, which later runs reuse.
# libFuzzer mutates fast inputs more often than slow ones
# (-entropic_scale_per_exec_time): an input of a searched fit, tens of
# milliseconds under the sanitizers, would otherwise take most of the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-25}
timeout=${FUZZ_TIMEOUT:-10}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
# Every library with exports has a target (fuzz/CMakeLists.txt).
targets=${FUZZ_TARGETS:-$(cd build/fuzz/bin && ls *_fuzz | sed "s/_fuzz$//")}

mkdir -p build/fuzz/artifacts
status=0
for lib in $targets; do
  work=build/fuzz/corpus/$lib
  mkdir -p "$work"
  log=build/fuzz/$lib.log
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "build/fuzz/bin/${lib}_fuzz" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
       -entropic_scale_per_exec_time=1 \
       -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$lib-" \
       "$work" "fuzz/corpus/$lib" >"$log" 2>&1; then
    result=passed
  else
    result=FAILED; status=1
    tail -n 40 "$log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  slowest=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$log" | tail -n 1)
  echo "fuzz $lib: $result, ${runs:-?} executions in ${seconds} s (slowest input ${slowest:-?} s), corpus $(ls "$work" | wc -l) inputs"
done
exit $status
