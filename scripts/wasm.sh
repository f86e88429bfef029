#!/usr/bin/env bash
# The WebAssembly stage:
#   1. the modules (one per library, one with all six) built by Emscripten,
#      and the C++ test suites run under node;
#   2. the conformance host under node against the native build, and a
#      clang/libc++ build against the gcc/libstdc++ one, value by value to
#      the last bit (tests/conformance/compare.py);
#   3. the JavaScript package (js/): its generated files current, its tests
#      (node --test, with its declarations type-checked and every export
#      against the Python package over the native build), packed by npm,
#      installed from the tarball into a scratch folder and called there;
#   4. the web page (web/) served on the loopback address and driven in
#      headless Chromium; the screenshot is kept in build/artifacts/.
# Needs emscripten, node and npm, chromium, clang-14 with libc++
# (scripts/install-deps.sh); npm fetches the test tools (typescript,
# playwright-core) from its registry into build/npm-tools.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)
stamp() { echo "wasm: $1 ($(( $(date +%s) - start )) s)"; }
libraries=(entropia fitmodels lifefit bellshape tallygrid proxmap)

# 1. Modules and test suites.
cmake --preset wasm >/dev/null
cmake --build --preset wasm >/dev/null
for m in statlibs "${libraries[@]}"; do
  printf 'wasm: %-10s %7d bytes, %6d gzipped\n' "$m.wasm" "$(stat -c %s build/wasm/wasm/$m.wasm)" \
    "$(gzip -9c build/wasm/wasm/$m.wasm | wc -c)"
done
ctest --preset wasm >/dev/null || ctest --preset wasm --rerun-failed --output-on-failure
stamp "test suites pass under node"

# 2. The same values as the native build.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
native=build/release
[ -f "$native/CMakeCache.txt" ] || cmake --preset release >/dev/null
cmake --build "$native" -j4 --target conformance_host >/dev/null
"$native/bin/conformance_host" "$native/lib" > "$scratch/native.txt"
node --no-experimental-fetch build/wasm/bin/conformance_host.js > "$scratch/wasm.txt"
python3 tests/conformance/compare.py --platform wasm "$scratch/native.txt" "$scratch/wasm.txt" "${libraries[@]}"
cmake --preset libcxx >/dev/null
cmake --build --preset libcxx >/dev/null
build/libcxx/bin/conformance_host build/libcxx/lib > "$scratch/libcxx.txt"
echo "wasm: clang with libc++ against gcc with libstdc++, to the last bit:"
python3 tests/conformance/compare.py --platform exact "$scratch/native.txt" "$scratch/libcxx.txt" "${libraries[@]}"
stamp "conformance"

# 3. The package.
/usr/bin/python3 scripts/gen_js.py --check
tools=build/npm-tools
if [ ! -x "$tools/node_modules/.bin/tsc" ] || [ ! -d "$tools/node_modules/playwright-core" ]; then
  mkdir -p "$tools"
  npm install --prefix "$tools" --no-save --no-audit --no-fund --loglevel=error \
    typescript@5.9.3 playwright-core@1.66.1 >/dev/null
fi
STATLIBS_WASM_DIR=$root/build/wasm/wasm STATLIBS_TSC=$root/$tools/node_modules/.bin/tsc \
  STATLIBS_NATIVE_LIB=$root/$native/lib STATLIBS_PYTHON=/usr/bin/python3 node --test js/test/*.test.mjs > "$scratch/node-test.txt" || { cat "$scratch/node-test.txt"; exit 1; }
grep -E '^# (pass|fail|skipped)' "$scratch/node-test.txt" | tr '\n' ' '; echo
package=build/npm/package
rm -rf build/npm && mkdir -p "$package/wasm"
cp -r js/package.json js/index.d.ts js/README.md js/src "$package/"
cp build/wasm/wasm/*.wasm "$package/wasm/"
(cd build/npm && npm pack ./package --loglevel=error >/dev/null)
tarball=$(ls "$root"/build/npm/statlibs-*.tgz)
mkdir -p "$scratch/app"
(cd "$scratch/app" && npm init -y >/dev/null && npm install --offline --no-audit --no-fund --loglevel=error "$tarball" >/dev/null)
cat > "$scratch/app/main.mjs" <<'JS'
import { load } from "statlibs";
const { bellshape } = await load();
const r = bellshape.shapiroWilk([148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236]);
console.log(`W = ${r.statistic.toFixed(2)}, P = ${r.pvalue.toFixed(3)}`);
JS
printed=$(cd "$scratch/app" && node main.mjs)
[ "$printed" = "W = 0.79, P = 0.009" ] || { echo "wasm: the installed package printed '$printed'" >&2; exit 1; }
stamp "$(basename "$tarball") ($(stat -c %s "$tarball") bytes) installs and prints $printed"

# 4. The page in headless Chromium.
web=build/web
rm -rf "$web" && mkdir -p "$web/statlibs/wasm"
cp web/index.html web/app.js "$web/"
cp -r js/src "$web/statlibs/"
cp build/wasm/wasm/statlibs.wasm "$web/statlibs/wasm/"
STATLIBS_NPM_TOOLS=$tools node tests/web/page_test.mjs "$web" build/artifacts/web-shapiro-wilk.png
stamp "done"
