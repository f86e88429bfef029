// Values through the package against independent references (closed forms,
// published values, SciPy and R with their calls), the checks made before
// the call, and statuses as exceptions. These check that the package hands
// the right arrays, layouts and counts to each export and reads back the
// right outputs; the C++ suites (run under node too) cover the numerics.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  ConvergenceError, FitWorseError, NoMemoryError, SingularMatrixError, StatlibsError, load,
} from "../src/index.js";
import { chiSquareUpper } from "../src/laws.js";
import { close, modulePath } from "./support.mjs";

const suite = await load(modulePath("statlibs"));
const { bellshape, entropia, fitmodels, lifefit, proxmap, tallygrid } = suite;

// Weights in pounds of 11 men, the worked example of Shapiro and Wilk (1965),
// Biometrika 52, 591-611: W = 0.79, significant at the 1 % level.
const WEIGHTS = [148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236];
const SAMPLE = [2.1, 3.4, 1.9, 5.6, 4.4, 3.3, 2.8, 6.1, 4.0, 3.7, 2.2, 5.0];
const TABLE = [[12, 5, 3], [7, 9, 4], [2, 6, 11]];
// Remission times of Freireich et al. (1963) as tabulated by Gehan (1965):
// the 6-MP group (status 0 censored) and the placebo group (no censoring).
const DRUG_T = [6, 6, 6, 6, 7, 9, 10, 10, 11, 13, 16, 17, 19, 20, 22, 23, 25, 32, 32, 34, 35];
const DRUG_S = [1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0];
const PLACEBO_T = [1, 1, 2, 2, 3, 4, 4, 5, 5, 8, 8, 8, 8, 11, 11, 12, 12, 15, 17, 22, 23];
const PLACEBO_S = PLACEBO_T.map(() => 1);

test("one-sample tests: published and SciPy values, p-values by the documented tail", () => {
  const sw = bellshape.shapiroWilk(WEIGHTS);
  assert.equal(sw.statistic.toFixed(2), "0.79");
  assert.equal(sw.probability.toFixed(3), "0.009");
  assert.equal(sw.pvalue, sw.probability); // small W rejects: the lower tail is the p-value
  // scipy 1.10.1: stats.jarque_bera(SAMPLE); stats.kstest(SAMPLE, "norm",
  // args=(3.5, 1.5)).statistic and stats.kstwobign.cdf(sqrt(12) D).
  const jb = bellshape.jarqueBera(new Float64Array(SAMPLE));
  close(jb.statistic, 0.6972129080636471, 1e-10, "JB");
  close(jb.pvalue, 0.7056707895246082, 1e-10, "JB p");
  const ks = bellshape.kolmogorovSimple(SAMPLE, 3.5, 1.5);
  close(ks.statistic, 0.1430611921955091, 1e-10, "D");
  close(ks.probability, 0.03329718476143442, 1e-10, "D lower tail");
  close(ks.pvalue, 1 - 0.03329718476143442, 1e-10, "D p");
  // scipy: stats.skew(SAMPLE, bias=False) = 0.3624867795853819; the
  // two-sided p-value is twice the smaller tail, the one-sided ones add to 1.
  const two = bellshape.skewness(SAMPLE);
  const less = bellshape.skewness(SAMPLE, { alternative: "less" });
  const greater = bellshape.skewness(SAMPLE, { alternative: "greater" });
  close(two.statistic, 0.3624867795853819, 1e-10, "G1");
  close(less.pvalue, two.probability, 0, "less");
  close(less.pvalue + greater.pvalue, 1, 1e-15, "less + greater");
  close(two.pvalue, 2 * Math.min(less.pvalue, greater.pvalue), 1e-15, "two-sided");
  assert.throws(() => bellshape.skewness(SAMPLE, { alternative: "up" }), RangeError);
  // Zero spread: D'Agostino's export gives D = 0 and probability 0, which
  // make no p-value.
  const flat = bellshape.dAgostino([3, 3, 3, 3]);
  assert.equal(flat.statistic, 0);
  assert.ok(Number.isNaN(flat.pvalue));
  assert.throws(() => bellshape.shapiroWilk(WEIGHTS, { alternative: "less" }), TypeError);
});

test("tables, entropies and matrices in their layouts", () => {
  close(entropia.entropy([0.25, 0.25, 0.25, 0.25], Math.LN2), 2, 1e-15, "H of four equal cells, bits");
  // scipy.stats.chi2_contingency(TABLE, correction=False)[0]; Somers' d by
  // scipy.stats.somersd(TABLE).statistic and of the transpose.
  // scipy.stats.chi2_contingency(TABLE, correction=False): X^2, df, p; an
  // empty row takes no part in the degrees of freedom.
  const x2 = tallygrid.chiSquare(TABLE);
  close(x2.statistic, 14.899348370927317, 1e-12, "X^2");
  assert.equal(x2.df, 4);
  close(x2.pvalue, 0.004914593165975364, 1e-15, "p of X^2");
  assert.equal(tallygrid.chiSquare([[12, 5, 3], [0, 0, 0], [2, 6, 11]]).df, 2);
  // Bowker's statistic of [[1, 2, 3], [4, 5, 6], [7, 8, 9]] by hand,
  // 4/6 + 16/10 + 4/14 on 3 degrees of freedom (scipy: stats.chi2.sf(b, 3)).
  const b = tallygrid.bowker([[1, 2, 3], [4, 5, 6], [7, 8, 9]]);
  close(b.statistic, 4 / 6 + 16 / 10 + 4 / 14, 1e-15, "Bowker");
  assert.equal(b.df, 3);
  close(b.pvalue, 0.46589900187350775, 1e-14, "p of Bowker");
  // Margins (1, 0, 0) and (0, 1, 0) with the singular variance matrix
  // [[1, -1], [-1, 1]]: the statistic 0 has no p-value.
  const sm = tallygrid.stuartMaxwell([[0, 1, 0], [0, 0, 0], [0, 0, 0]]);
  assert.equal(sm.statistic, 0);
  assert.ok(Number.isNaN(sm.pvalue));
  const d = tallygrid.somers(TABLE);
  close(d.dColumnsGivenRows, 0.4189655172413793, 1e-13, "d(C|R)");
  close(d.dRowsGivenColumns, 0.41968911917098445, 1e-13, "d(R|C)");
  // Least squares of y on (1, x): X'X = [[3, 3], [3, 5]], its inverse
  // [[5, -3], [-3, 3]]/6, b = (X'X)^-1 X'y = (11/12, 5/4).
  const ls = fitmodels.linearRegression([1, 2, 3.5], [[1, 0], [1, 1], [1, 2]]);
  close(ls.coefficients[0], 11 / 12, 1e-15, "b0");
  close(ls.coefficients[1], 5 / 4, 1e-15, "b1");
  assert.deepEqual(ls.inverse.map((r) => Array.from(r, (v) => Math.round(v * 6))), [[5, -3], [-3, 3]]);
  // Points as rows: the 3-4-5 triangle, distances as an n x n matrix.
  const dist = proxmap.differenceMatrix([[0, 0], [3, 4], [3, 0]]);
  assert.deepEqual(dist.map((r) => Array.from(r)), [[0, 5, 3], [5, 0, 4], [3, 4, 0]]);
});

test("censored samples: published product-limit values and Cox coefficient", () => {
  // R: survfit(Surv(time, cens) ~ treat, data = gehan), the 6-MP group:
  // (time, S, Greenwood se); also Kleinbaum and Klein, Survival Analysis, ch. 2.
  const km = lifefit.survive(DRUG_T, DRUG_S);
  assert.equal(km.eventTimes.length, km.m);
  for (const [t, s, se] of [[6, 0.857, 0.0764], [7, 0.807, 0.0869], [13, 0.690, 0.1068], [23, 0.448, 0.1346]]) {
    const j = km.eventTimes.indexOf(t);
    close(km.survival[j], s, 5e-4, `S(${t})`);
    close(km.stdError[j], se, 5e-5, `se(${t})`);
  }
  // Breslow ties, placebo coded 1: coefficient 1.509, standard error 0.410
  // (Kleinbaum and Klein, ch. 3), from times in ascending order.
  const order = [...DRUG_T, ...PLACEBO_T].map((t, i) => [t, i]).sort((a, b) => a[0] - b[0] || a[1] - b[1]).map(([, i]) => i);
  const times = order.map((i) => [...DRUG_T, ...PLACEBO_T][i]);
  const status = order.map((i) => [...DRUG_S, ...PLACEBO_S][i]);
  const rx = order.map((i) => [i < 21 ? 0 : 1]);
  const cox = lifefit.coxHazard(times, status, rx);
  close(cox.beta[0], 1.509, 5e-4, "beta");
  close(1 / Math.sqrt(cox.information[0]), 0.410, 5e-4, "se(beta)");
  assert.throws(() => lifefit.survive([3, 1], [1, 1]), /non-decreasing/);
  assert.throws(() => lifefit.gehan(DRUG_T, DRUG_S.map((s) => s * 2), PLACEBO_T, PLACEBO_S), /1 \(event\) or 0/);
});

test("two-sample alternatives point the way the data lie", () => {
  // The 6-MP group outlives the placebo group (Gehan 1965): by Gehan's test
  // 'greater' (sample 1 survives longer) is small with 6-MP first, 'less'
  // with placebo first, also when the placebo sample is the smaller one. The
  // exponential scores sum over the events of the larger sample (the first
  // of equals), of which the 6-MP group has only nine: they separate the
  // groups with placebo first.
  const p = (f, a, b, alternative) => f(...a, ...b, { alternative }).pvalue;
  const drug = [DRUG_T, DRUG_S], placebo = [PLACEBO_T, PLACEBO_S];
  const placebo15 = [PLACEBO_T.slice(0, 15), PLACEBO_S.slice(0, 15)];
  const cases = [[lifefit.gehan, drug, placebo], [lifefit.gehan, placebo15, drug], [lifefit.gehan, placebo, drug],
    [lifefit.cox, placebo, drug]];
  for (const [f, first, second] of cases) {
    {
      const drugFirst = first === drug;
      const [greater, less, two] = ["greater", "less", "two-sided"].map((a) => p(f, first, second, a));
      assert.ok((drugFirst ? greater : less) < 0.01, `${f.name}: the direction of the data`);
      close(greater + less, 1, 1e-12, `${f.name}: one-sided tails`);
      close(two, 2 * Math.min(greater, less), 1e-12, `${f.name}: two-sided`);
    }
  }
  // Hutcheson: four equal cells are more diverse than (0.7, 0.1, 0.1, 0.1).
  const even = [0.25, 0.25, 0.25, 0.25], uneven = [0.7, 0.1, 0.1, 0.1];
  const h = (a, b, alternative) => entropia.hutcheson(a, 200, b, 200, { alternative }).pvalue;
  assert.ok(h(even, uneven, "greater") < 1e-6 && h(uneven, even, "less") < 1e-6);
  assert.ok(h(even, uneven, "less") > 0.99);
});

test("the chi-square upper tail against SciPy", () => {
  // scipy 1.10.1: stats.chi2.sf(x, df)
  const cases = [[14.899348370927317, 4, 0.004914593165975364], [0.5, 1, 0.47950012218695337],
    [3.2, 7, 0.8659047417360984], [60.5, 40, 0.01973812016201794], [200, 3, 4.218541107192018e-43],
    [1e-3, 10, 1.0]];
  for (const [x, df, q] of cases) close(chiSquareUpper(x, df), q, 1e-14 * q, `Q(${x}; ${df})`);
  assert.equal(chiSquareUpper(0, 3), 1);
  assert.ok(Number.isNaN(chiSquareUpper(NaN, 3)));
});

test("sizes and types are checked before the call", () => {
  const cases = [
    [() => bellshape.shapiroWilk([1, 2]), RangeError, /n = 2/],
    [() => bellshape.shapiroWilk(Array.from({ length: 51 }, (_, i) => i)), RangeError, /n <= 50/],
    [() => bellshape.shapiroWilk([1, 2, "3"]), TypeError, /data\[2\]/],
    [() => bellshape.shapiroWilk(5), TypeError, /array of numbers/],
    [() => bellshape.mardiaSkewness([[1, 2], [3, 4]]), RangeError, /more observations than variables/],
    [() => tallygrid.chiSquare([[1, 2], [3]]), RangeError, /equal length/],
    [() => tallygrid.bowker([[1, 2, 3], [4, 5, 6]]), RangeError, /square/],
    [() => fitmodels.linearRegression([1, 2], [[1, 0], [1, 1], [1, 2]]), RangeError, /disagrees/],
    [() => fitmodels.poissonRegression([1, 2, 3], [[1], [1], [1]], 2.5), TypeError, /integer/],
    [() => fitmodels.fda([[1], [2], [3], [4]], [2, 2], [1, 2, 3, 9]), RangeError, /1-based rows/],
    [() => proxmap.kruskal([[0, 0], [1, 1]], 3), RangeError, /exceeds/],
    [() => entropia.entropy([0.5, 0.5], { units: 2 }), TypeError, /unknown option/],
    [() => lifefit.survive([1, 2]), TypeError, /missing argument status/],
  ];
  for (const [call, type, message] of cases) assert.throws(call, (e) => e instanceof type && message.test(e.message), String(call));
});

test("statuses are exceptions carrying the partial results", () => {
  // A design with two equal columns: X'X is singular.
  assert.throws(() => fitmodels.linearRegression([1, 2, 3], [[1, 1], [1, 1], [1, 1]]),
    (e) => e instanceof SingularMatrixError && e instanceof StatlibsError && e.status === -2 &&
      e.export === "LinearRegression" && e.partial.inverse.length === 2);
  // Five steps of the descent, stopped by the limit: one stress per step.
  assert.throws(() => proxmap.kruskal([[0, 0], [1, 0], [0, 1], [1, 1.2]], { q: 1, maxIterations: 5 }),
    (e) => e instanceof ConvergenceError && e.partial.iterations === 5 && e.partial.stress.length === 5);
  // Inputs are copied: the caller's configuration is not moved.
  const points = [[0, 0], [1, 0], [0, 1], [1, 1.2]];
  try { proxmap.kruskal(points, 1, { maxIterations: 2 }); } catch (e) { assert.ok(e instanceof ConvergenceError); }
  assert.deepEqual(points, [[0, 0], [1, 0], [0, 1], [1, 1.2]]);
  assert.ok(new FitWorseError("x", -4, "Kruskal") instanceof StatlibsError);
  assert.ok(new NoMemoryError("x", -1, "Entropy") instanceof StatlibsError);
});

test("a library's own module gives its functions alone, and memory is given back", async () => {
  const alone = await load(modulePath("bellshape"), "bellshape");
  assert.equal(alone.shapiroWilk(WEIGHTS).statistic, bellshape.shapiroWilk(WEIGHTS).statistic);
  assert.equal(alone.chiSquare, undefined);
  await assert.rejects(load(modulePath("bellshape"), "bellshapes"), RangeError);
  // 16 MiB of doubles a call, 140 calls: without the frees the module's
  // memory would pass its 2 GiB limit.
  const big = new Float64Array(1 << 21).map((_, i) => Math.sin(i));
  for (let k = 0; k < 140; ++k) alone.jarqueBera(big);
});
