#!/usr/bin/env bash
# Runs the 32-bit Windows build for real, under Wine, headless:
#   1. the shipped DLLs (build/win32, made by scripts/windows-check.sh) are
#      loaded by the conformance host, which calls every export by name
#      through a probe of the stdcall frame (stack bytes popped, callee-saved
#      registers, x87 and SSE control state);
#   2. the same host built natively calls the Linux libraries on the same
#      inputs, and the two outputs must agree value by value;
#   3. the unit tests, cross-built with GoogleTest from Debian's source
#      package, run under Wine against the library objects, after a check
#      that those objects are the ones the shipped DLLs are linked from;
#   4. the LoadLibrary/GetProcAddress example of docs/windows.md is compiled and run.
# Wine is required: when it cannot be installed this script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${STATLIBS_JOBS:-4}

sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
need=()
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-i686)
command -v wine >/dev/null 2>&1 || need+=(wine)
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v python3 >/dev/null 2>&1 || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi
command -v wine >/dev/null 2>&1 || { echo "windows-run: wine is missing" >&2; exit 1; }

# The shipped DLLs and their export tables.
if [ -f build/win32/CMakeCache.txt ]; then cmake --build build/win32 -j"$jobs" >/dev/null; else bash scripts/windows-check.sh; fi

# A throw-away Wine prefix, headless, set up while the test build compiles.
scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"; }
trap cleanup EXIT
start=$(date +%s)
wineboot -i >/dev/null 2>&1 &
boot=$!

# The test build: the same sources with GoogleTest, by the posix-thread
# variant of the compiler.
tests=build/win32-tests
cmake --no-warn-unused-cli -S . -B "$tests" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32-posix.cmake \
  -DCMAKE_BUILD_TYPE=Release -DSTATLIBS_BUILD_TESTS=ON -DSTATLIBS_BUILD_EXAMPLES=OFF \
  -DSTATLIBS_GTEST_SOURCE_DIR=/usr/src/googletest -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build "$tests" -j"$jobs" >/dev/null

# The objects the tests link are those of the shipped DLLs: identical once
# the compiler's identification string (which names the thread variant) is
# removed.
objects=0
while IFS= read -r object; do
  i686-w64-mingw32-objcopy -R '.rdata$zzz' "build/win32/$object" "$scratch/shipped.obj"
  i686-w64-mingw32-objcopy -R '.rdata$zzz' "$tests/$object" "$scratch/tested.obj"
  if ! cmp -s "$scratch/shipped.obj" "$scratch/tested.obj"; then
    echo "windows-run: $object differs between the shipped and the test build" >&2
    exit 1
  fi
  objects=$((objects + 1))
done < <(cd build/win32 && find . -path '*_objects.dir/*.obj' | sort)
echo "windows-run: $objects library objects identical in the shipped and the test build"

wait $boot || { echo "windows-run: wineboot failed" >&2; exit 1; }
wineserver -w
echo "windows-run: Wine prefix ready $(( $(date +%s) - start )) s after its start ($(wine --version))"

# Conformance: the shipped DLLs under Wine against the native libraries.
native=build/release
[ -f "$native/CMakeCache.txt" ] || cmake --preset release >/dev/null
cmake --build "$native" -j"$jobs" --target conformance_host >/dev/null
"$native/bin/conformance_host" "$native/lib" > "$scratch/native.txt"
libraries=(entropia fitmodels lifefit bellshape tallygrid proxmap statlibs_support)
echo "windows-run: conformance under Wine"
wine "$tests/bin/conformance_host.exe" "$root/build/win32/bin" | tr -d '\r' > "$scratch/windows.txt"
python3 tests/conformance/compare.py "$scratch/native.txt" "$scratch/windows.txt" "${libraries[@]}"
# The x87 precision the host runs with (64 bits as the MinGW runtime starts a
# program, 53 bits as most other Windows compilers' runtimes leave it) and
# the stack alignment at the call (Windows promises 4 bytes) change no bit.
for x87 in "" --x87-53; do
  for offset in 0 4 8 12; do
    wine "$tests/bin/conformance_host.exe" "$root/build/win32/bin" $x87 --stack-offset=$offset \
      | tr -d '\r' > "$scratch/variant.txt"
    if ! cmp -s "$scratch/windows.txt" "$scratch/variant.txt"; then
      echo "windows-run: results change with ${x87:-64-bit x87 precision} at stack offset $offset" >&2
      diff "$scratch/windows.txt" "$scratch/variant.txt" | head -20 >&2
      exit 1
    fi
  done
done
echo "windows-run: identical results with 64- and 53-bit x87 precision and every 4-byte stack alignment"

# The C example of docs/windows.md, compiled as it stands and run against the DLLs.
sed -n '/<!-- windows-c-example:begin -->/,/<!-- windows-c-example:end -->/p' docs/windows.md \
  | sed '/^<!--/d; /^```/d' > "$scratch/example.c"
# Its function type must be the header's.
cat >> "$scratch/example.c" <<'CHECK'
#include "bellshape.h"
_Static_assert(__builtin_types_compatible_p(OneSampleTest, __typeof__(&ShapiroWilkTest)),
               "the function type of docs/windows.md differs from bellshape.h");
CHECK
i686-w64-mingw32-gcc -std=c11 -Wall -Wextra -Werror -O2 -static -Ibellshape -Ikernel/include \
  "$scratch/example.c" -o "$scratch/example.exe"
printed=$(cd build/win32/bin && wine "$scratch/example.exe" | tr -d '\r')
promised=$(sed -n 's|.*/\* prints \(.*\) \*/.*|\1|p' "$scratch/example.c")
if [ "$printed" != "$promised" ]; then
  echo "windows-run: the C example of docs/windows.md printed '$printed', its comment says '$promised'" >&2
  exit 1
fi
echo "windows-run: the C example of docs/windows.md prints $printed"

# The unit tests under Wine.
(cd "$tests" && ctest -j"$jobs" --output-on-failure)
