// The package against its peer, the Python package over the native
// libraries: every export called with the same arguments through both, and
// every field the Python result has (named in camelCase here) must agree, as
// must the exception of a status and its partial results. A call that hands
// an array in the wrong layout, reads an output from the wrong place or
// names a result differently fails here. Values agree to the last bit except
// where the WebAssembly build's mathematical library differs (a relative
// 1e-12 is allowed). Needs STATLIBS_NATIVE_LIB (the native build's lib/) and
// python3 with numpy; skipped without them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { load } from "../src/index.js";
import { ROOT, modulePath } from "./support.mjs";

const NATIVE = process.env.STATLIBS_NATIVE_LIB;
const camel = (s) => s.replace(/_+([a-z0-9])/g, (_, c) => c.toUpperCase()).replace(/_+$/, "");

const S = [2.1, 3.4, 1.9, 5.6, 4.4, 3.3, 2.8, 6.1, 4.0, 3.7, 2.2, 5.0];
const T = [6, 6, 6, 6, 7, 9, 10, 10, 11, 13, 16, 17, 19, 20, 22, 23, 25, 32, 32, 34, 35];
const D = [1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0];
const PT = [1, 1, 2, 2, 3, 4, 4, 5, 5, 8, 8, 8, 8, 11, 11, 12, 12, 15, 17, 22, 23];
const PD = PT.map(() => 1);
const GRID = [2.5, 7.5, 12.5, 17.5, 22.5, 27.5, 32.5, 37.5];
const TABLE = [[12, 5, 3], [7, 9, 4], [2, 6, 11]];
const TABLE24 = [[3, 1, 4, 1], [5, 9, 2, 6]];
const M = [[1, 2.5], [2, 1.1], [3, 4.2], [4, 2.9], [10, 6.3], [5.5, 5.1], [6.1, 3.3], [2.2, 7.4]];
const X = [[1, 0.5], [1, 1.7], [1, 2.2], [1, 3.9], [1, 4.1], [1, 5.6], [1, 6.3], [1, 7.7]];
const Y = [0, 1, 0, 1, 1, 0, 1, 1];
const COUNTS = [1, 2, 2, 4, 3, 6, 7, 9];
const GROUPS = [[1.0, 2.0], [1.5, 1.8], [2.1, 2.9], [1.2, 2.4], [4.0, 5.1], [4.4, 4.2], [5.1, 5.8], [3.9, 4.9], [4.6, 3.9]];
const SIZES = [4, 5];
const INDICES = [1, 2, 3, 4, 5, 6, 7, 8, 9];
const P3 = [[0, 0, 0], [4, 0, 1], [1, 3, -1], [-2, 5, 2], [3, -1, 0.5], [2.5, 2.5, 2.5], [-1.5, -2, 1]];
const DIST = [[0, 3, 5, 4], [3, 0, 2, 4.5], [5, 2, 0, 3.5], [4, 4.5, 3.5, 0]];

const CASES = [
  ["entropia", "entropy", [[0.5, 0.25, 0.125, 0.125]], { unit: Math.LN2 }],
  ["entropia", "dispersion_entropy", [[0.5, 0.25, 0.125, 0.125], 40]],
  ["entropia", "hutcheson", [[0.5, 0.25, 0.25], 40, [0.4, 0.3, 0.2, 0.1], 60]],
  ["entropia", "max_entropy", [8], { unit: Math.LN2 }],
  ["entropia", "rel_entropy", [3, 1.75]],
  ["entropia", "surplus", [3, 1.75]],
  ["entropia", "organization", [3, 1.75]],
  ["fitmodels", "linear_regression", [[1.2, 1.9, 3.2, 3.8, 5.1, 6.2, 6.8, 8.1], X]],
  ["fitmodels", "linear_regression", [[1, 2, 3], [[1, 1], [1, 1], [1, 1]]]],
  ["fitmodels", "durbin_watson_beta_pars", [X]],
  ["fitmodels", "poisson_regression", [COUNTS, X]],
  ["fitmodels", "logistic_regression", [Y, X]],
  ["fitmodels", "probit_regression", [Y, X], { max_iterations: 2 }],
  ["fitmodels", "fda", [GROUPS, SIZES, INDICES]],
  ["fitmodels", "lda", [GROUPS, SIZES, INDICES]],
  ["fitmodels", "cda", [GROUPS, SIZES, INDICES]],
  ["fitmodels", "fda_class", [[2, 3], [[1, -2], [0.5, 1], [0.25, 1.5]]]],
  ["fitmodels", "cda_class", [[2, 3], [[1, 4], [2, 5]], [[0.1, 0.2], [1, 0.5], [0.3, -1]]]],
  ["fitmodels", "lda_class", [[2, 3], [[[1, 0.2], [0.2, 2]], [[1.5, -0.3], [-0.3, 1]]], [[1, 4], [2, 5]], [1.4, 1.2]]],
  ["lifefit", "survive", [T, D]],
  ["lifefit", "hazard", [T, D], { level: 0.9 }],
  ["lifefit", "exp_fitting", [T, D, GRID]],
  ["lifefit", "rayleigh_fitting", [T, D, GRID]],
  ["lifefit", "weibull_fitting", [T, D, GRID]],
  ["lifefit", "gompertz_fitting", [T, D, GRID]],
  ["lifefit", "chi_square", [[3, 5, 9, 4], [4, 5.5, 7, 4.5]]],
  ["lifefit", "gamma_fitting", [T, D, GRID]],
  ["lifefit", "lognormal_fitting", [T, D, GRID]],
  ["lifefit", "loglogistic_fitting", [T, D, GRID]],
  ["lifefit", "cox", [PT.slice(0, 15), PD.slice(0, 15), T, D]],
  ["lifefit", "gehan", [T, D, PT, PD]],
  ["lifefit", "cox_hazard", [[...PT, ...T], [...PD, ...D], [...PT, ...T].map((t, i) => [i < 21 ? 1 : 0, 2 + 0.07 * ((i * 7) % 11)])]],
  ...["skewness", "kurtosis", "d_agostino", "geary", "jarque_bera", "kolmogorov", "smirnov", "anderson_darling",
    "cramer_von_mises", "shapiro_wilk", "shapiro_francia", "epps_pulley"].map((f) => ["bellshape", f, [S]]),
  ["bellshape", "kolmogorov_simple", [S, 3.5, 1.5]],
  ["bellshape", "chi_square_fisher", [[2, 5, 9, 12, 8, 4], [1, 2, 3, 4, 5, 6]]],
  ["bellshape", "vasicek", [S, 2]],
  ...["mardia_skewness", "mardia_kurtosis", "henze_zirkler"].map((f) => ["bellshape", f, [M]]),
  ...["chi_square", "likelihood_ratio", "haberman", "zelterman", "simonoff_tsai", "pearson_x", "cramer", "kendall",
    "somers", "gail_mantel"].map((f) => ["tallygrid", f, [TABLE24]]),
  ["tallygrid", "cressie_read", [TABLE], { lambda_: 1.5 }],
  ["tallygrid", "hellinger", [TABLE, 0.25]],
  ...["bowker", "stuart_maxwell", "bhapkar"].map((f) => ["tallygrid", f, [TABLE]]),
  ["tallygrid", "freeman_halton_mc", [TABLE24], { replicates: 2000 }],
  ["proxmap", "difference_matrix", [P3], { metric: 2 }],
  ["proxmap", "scalar_matrix", [DIST]],
  ["proxmap", "torgerson", [[[4, 1, 0.5], [1, 3, 0.2], [0.5, 0.2, 2]]]],
  ["proxmap", "kruskal", [P3, 1], { max_iterations: 8 }],
];

// Numbers agree within 1e-12 of the largest magnitude of their array (an
// eigenvalue that is zero up to rounding carries the rounding of the
// largest).
const same = (a, b, scale) => {
  if (typeof a === "string") return String(b) === { nan: "NaN", inf: "Infinity", "-inf": "-Infinity" }[a];
  if (typeof a === "number") return typeof b === "number" && (a === b || Math.abs(a - b) <= 1e-12 * Math.max(Math.abs(a), scale));
  return false;
};
const largest = (v) => (Array.isArray(v) ? Math.max(0, ...v.map(largest)) : typeof v === "number" ? Math.abs(v) : 0);

function compare(expected, actual, where, scale = 0) {
  if (Array.isArray(expected)) {
    assert.ok(actual && typeof actual.length === "number", `${where}: not an array`);
    assert.equal(actual.length, expected.length, `${where}: length`);
    const s = Math.max(scale, largest(expected));
    expected.forEach((e, i) => compare(e, actual[i], `${where}[${i}]`, s));
  } else if (expected !== null && typeof expected === "object") {
    for (const [k, v] of Object.entries(expected)) compare(v, actual?.[camel(k)], `${where}.${camel(k)}`);
  } else {
    assert.ok(same(expected, actual, scale), `${where}: Python ${expected}, JavaScript ${actual}`);
  }
}

test("every export gives the Python package's results", { skip: !NATIVE && "STATLIBS_NATIVE_LIB not set" }, async () => {
  const suite = await load(modulePath("statlibs"));
  const python = JSON.parse(execFileSync(process.env.STATLIBS_PYTHON ?? "python3", [path.join(ROOT, "js", "test", "peer.py")], {
    input: JSON.stringify(CASES.map(([lib, f, args, kwargs]) => [lib, f, args, kwargs ?? {}])),
    env: { ...process.env, PYTHONPATH: path.join(ROOT, "python"), STATLIBS_LIBRARY_PATH: NATIVE },
  }).toString());
  const covered = new Set();
  CASES.forEach(([lib, f, args, kwargs], i) => {
    const fn = suite[lib][camel(f)];
    assert.ok(fn, `${lib}.${camel(f)} missing`);
    covered.add(fn.cName);
    const options = Object.fromEntries(Object.entries(kwargs ?? {}).map(([k, v]) => [camel(k), v]));
    const where = `${lib}.${camel(f)} (case ${i})`;
    let actual, error = null;
    try { actual = fn(...args, options); } catch (e) { error = e; }
    if (python[i].error) {
      assert.equal(error?.constructor.name, python[i].error, `${where}: exception`);
      if (python[i].partial) compare(python[i].partial, error.partial, `${where} partial`);
      return;
    }
    assert.equal(error, null, `${where}: ${error}`);
    const value = python[i].value;
    const scalar = value === null || typeof value !== "object" || Array.isArray(value);
    // A single Python value is the JavaScript result, or its first field
    // when the package adds derived fields (df, pvalue) to it.
    compare(value, scalar && actual !== null && typeof actual === "object" && !ArrayBuffer.isView(actual) && !Array.isArray(actual)
      ? Object.values(actual)[0] : actual, where);
  });
  assert.equal(covered.size, 69);
});
