#!/usr/bin/env bash
# Cross-builds the six libraries and the host-support library (statlibs_support)
# as 32-bit Windows DLLs with MinGW-w64 and checks their export tables against
# the export lists:
#   - the objects define each export as the stdcall symbol _Name@N, N being
#     the listed argument bytes (so the callee pops exactly N bytes);
#   - each DLL exports exactly the listed names, undecorated;
#   - no DLL depends on a C++ or GCC runtime DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v i686-w64-mingw32-g++ >/dev/null 2>&1; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q g++-mingw-w64-i686
fi
build=build/win32
cmake --no-warn-unused-cli -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSTATLIBS_BUILD_TESTS=OFF -DSTATLIBS_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j4 >/dev/null

passed=0
failed=0
for lib in entropia fitmodels lifefit bellshape tallygrid proxmap statlibs_support; do
  expected_decorated=$({ grep -E "^[A-Za-z]" "$lib/exports.list" || true; } | awk '{print "_" $1 "@" $2}' | sort)
  expected_plain=$({ grep -E "^[A-Za-z]" "$lib/exports.list" || true; } | awk '{print $1}' | sort)
  decorated=$(find "$build/$lib/CMakeFiles/${lib}_objects.dir" -name '*.obj' -exec i686-w64-mingw32-nm --defined-only {} + \
    | awk '$2 == "T" && $3 ~ /@[0-9]+$/ && $3 !~ /^__/ {print $3}' | sort)
  exported=$(i686-w64-mingw32-objdump -p "$build/bin/$lib.dll" \
    | awk '/\[Ordinal\/Name Pointer\] Table/{t=1; next} t && NF==0 {t=0} t {print $NF}' | sort)
  imports=$(i686-w64-mingw32-objdump -p "$build/bin/$lib.dll" | awk '/DLL Name:/{print $3}' | sort -u | tr '\n' ' ')
  ok=1
  if [ "$decorated" != "$expected_decorated" ]; then
    echo "$lib: stdcall symbols differ from the export list"; diff <(echo "$expected_decorated") <(echo "$decorated") || true; ok=0
  fi
  if [ "$exported" != "$expected_plain" ]; then
    echo "$lib: DLL export table differs from the export list"; diff <(echo "$expected_plain") <(echo "$exported") || true; ok=0
  fi
  if echo "$imports" | grep -qiE 'libstdc|libgcc|libwinpthread'; then
    echo "$lib: depends on a runtime DLL: $imports"; ok=0
  fi
  echo "$lib.dll: $(echo "$exported" | grep -c . || true) exports; imports: $imports"
  if [ $ok -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "windows-exports: $passed passed, $failed failed"
[ $failed -eq 0 ]
